#include "base/AppLanguage.h"
#include "base/Bundle.h"
#include "base/DevPaths.h"
#include "base/LanguageRegistry.h"
#include "base/Localization.h"
#include "base/Plural.h"
#include "base/RTL.h"
#include "TestEnvironment.h"
#include "base/LocalizationCoverageTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace murmelo;

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) qputenv(name.constData(), *value);
            else qunsetenv(name.constData());
        }
    }

private:
    void remember(const char* name) {
        for (const auto& s : saved_)
            if (s.first == name) return;
        saved_.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.unset("MURMELO_REPO_ROOT");
        env_.unset("MURMELO_UI_LANGUAGE_OVERRIDE");
    }
    // Chooses the table anew, as the next start of the application would.
    void restart(const QStringList& systemLanguages) { Localization::resetForTesting(systemLanguages); }

    test::TestEnvironment t_;
    ScopedEnv env_;
};

TEST_F(LocalizationTest, TheShippedTablesReadWithoutErrors) {
    for (const QString& code : Localization::shipped()) {
        QFile f(Bundle::resourcePath(code + ".lproj/Localizable.strings"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << code.toStdString();
        QString error;
        const auto table = Localization::parseTable(QString::fromUtf8(f.readAll()), &error);
        EXPECT_TRUE(error.isEmpty()) << code.toStdString() << ": " << error.toStdString();
        if (code == "en") {
            EXPECT_GT(table.size(), 50);
        }
    }
}

TEST_F(LocalizationTest, ParsesEntriesCommentsAndEscapes) {
    QString error;
    const auto t = Localization::parseTable(
        "/* header\n spanning lines */\n"
        "\"a\" = \"one\";\n"
        "// a line comment\n"
        "\"b.c\"=\"say \\\"hi\\\"\\nnext\\t\\u00e9 \\\\\";  \"d\" = \"%1$@ и %d\";\n",
        &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(t.value("a"), "one");
    EXPECT_EQ(t.value("b.c"), "say \"hi\"\nnext\t\u00e9 \\");
    EXPECT_EQ(t.value("d"), "%1$@ и %d");
}

TEST_F(LocalizationTest, AMalformedEntryIsReportedWithItsLine) {
    const char* broken[] = {"\"a\" = \"x\";\n\"b\" = \"y\"\n", "\"a\" \"x\";", "\"a\" = \"x;", "/* open", "a = \"x\";"};
    for (const char* text : broken) {
        QString error;
        Localization::parseTable(QString::fromUtf8(text), &error);
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    QString error;
    Localization::parseTable("\"a\" = \"x\";\n\"b\" = \"y\"\n", &error);
    EXPECT_TRUE(error.startsWith("line 3")) << error.toStdString();

    const auto twice = Localization::parseTable("\"a\" = \"1\";\n\"b\" = \"2\";\n\"a\" = \"3\";\n", &error);
    EXPECT_EQ(error, "line 3: duplicate key \"a\"");
    EXPECT_EQ(twice.value("a"), "3");
    EXPECT_EQ(twice.value("b"), "2");
}

TEST_F(LocalizationTest, EnglishReplacesKeyedTextsAndMissingKeysKeepTheRussianDefault) {
    restart({"ru-RU"});
    EXPECT_EQ(Localization::language(), "ru");
    EXPECT_EQ(L("menu.quit", "Выход"), "Выход");

    restart({"en-US", "en"});
    EXPECT_EQ(Localization::language(), "en");
    EXPECT_EQ(L("menu.quit", "Выход"), "Quit");
    EXPECT_EQ(L("no.such.key", "Только по-русски"), "Только по-русски");
    EXPECT_EQ(L("quit.confirm.title", "Выйти из %1$@?", {"Ondrix"}), "Quit Ondrix?");
    EXPECT_EQ(L("no.such.format", "%d из %d", {2, 3}), "2 из 3");
}

TEST_F(LocalizationTest, TheFirstShippedPreferredLanguageWins) {
    struct Case { QStringList system; QVariant appleLanguages; const char* expected; };
    const Case cases[] = {
        {{"de-DE", "en-GB"}, {}, "en"},
        {{"de-DE", "fr"}, {}, "ru"},    // nothing shipped: the call-site Russian
        {{"C"}, {}, "ru"},
        {{"en_US"}, QVariantList{"ru"}, "ru"},  // the application's own preference first
        {{"ru"}, QVariantList{"EN-gb"}, "en"},
    };
    for (const Case& c : cases) {
        if (c.appleLanguages.isValid()) t_.defaults().set("AppleLanguages", c.appleLanguages);
        else t_.defaults().remove("AppleLanguages");
        restart(c.system);
        EXPECT_EQ(Localization::language(), c.expected) << c.system.join(",").toStdString();
    }
}

TEST_F(LocalizationTest, TheChosenTableStaysUntilTheNextStart) {
    restart({"ru"});
    EXPECT_EQ(L("menu.quit", "Выход"), "Выход");
    ASSERT_TRUE(AppLanguage::select("en"));
    EXPECT_EQ(L("menu.quit", "Выход"), "Выход");
    restart({"ru"});
    EXPECT_EQ(L("menu.quit", "Выход"), "Quit");
}

TEST_F(LocalizationTest, ACheckoutsTableStandsInOnlyWithBothVariablesAndAShippedCode) {
    QDir(t_.root()).mkpath("repo/resources/en.lproj");
    QFile f(t_.root() + "/repo/resources/en.lproj/Localizable.strings");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"menu.quit\" = \"Quit (checkout)\";\n");
    f.close();

    env_.set("MURMELO_UI_LANGUAGE_OVERRIDE", "en");
    restart({"ru"});
    EXPECT_EQ(L("menu.quit", "Выход"), "Выход");  // no repository root: no effect

    env_.set("MURMELO_REPO_ROOT", (t_.root() + "/repo").toUtf8());
    restart({"ru"});
    EXPECT_EQ(L("menu.quit", "Выход"), "Quit (checkout)");

    env_.set("MURMELO_UI_LANGUAGE_OVERRIDE", "de");
    restart({"en"});
    EXPECT_EQ(L("menu.quit", "Выход"), "Quit");  // not shipped: the application's own table
}

TEST(AppLanguageTest, CurrentAndSelectFollowTheShippedLanguages) {
    test::TestEnvironment t;
    Defaults& d = t.defaults();
    EXPECT_EQ(AppLanguage::current(), "system");
    d.set(AppLanguage::key, "de");
    EXPECT_EQ(AppLanguage::current(), "system");
    EXPECT_FALSE(AppLanguage::select("de"));
    EXPECT_FALSE(AppLanguage::select("xx"));
    EXPECT_EQ(d.stringValue(AppLanguage::key), "de");  // refused: nothing stored

    d.set(AppLanguage::key, "ru");
    d.remove("AppleLanguages");
    EXPECT_FALSE(AppLanguage::select("ru"));  // unchanged, yet both values are written again
    EXPECT_EQ(d.listValue("AppleLanguages"), QVariantList{"ru"});

    EXPECT_TRUE(AppLanguage::select("en"));
    EXPECT_EQ(AppLanguage::current(), "en");
    EXPECT_EQ(d.listValue("AppleLanguages"), QVariantList{"en"});

    EXPECT_TRUE(AppLanguage::select("system"));
    EXPECT_FALSE(d.contains(AppLanguage::key));
    EXPECT_FALSE(d.contains("AppleLanguages"));
    EXPECT_FALSE(AppLanguage::select("system"));
}

TEST(AppLanguageTest, ChoicesAndTheirTitles) {
    test::TestEnvironment t;
    const auto& choices = AppLanguage::choices();
    ASSERT_EQ(choices.size(), 28);
    EXPECT_EQ(choices[0].code, "system");
    EXPECT_EQ(choices[1].code, "en");
    EXPECT_EQ(choices[27].code, "ja");
    QStringList available;
    for (const auto& c : choices)
        if (c.available) available << c.code;
    EXPECT_EQ(available, (QStringList{"system", "en", "ru"}));

    auto title = [&](const QString& code) {
        for (const auto& c : choices)
            if (c.code == code) return c.title();
        return QString();
    };
    Localization::resetForTesting(QStringList{"ru"});
    EXPECT_EQ(title("system"), "Как в системе");
    EXPECT_EQ(title("en"), "English");
    EXPECT_EQ(title("de"), "Немецкий");
    EXPECT_EQ(title("ru"), "Русский");
    Localization::resetForTesting(QStringList{"en"});
    EXPECT_EQ(title("en"), "English");
    EXPECT_EQ(title("de"), "German");
    EXPECT_NE(title("system"), "Как в системе");
}

TEST(RTLTest, ForceKeyDecidesWhenStoredElseTheLayoutDirection) {
    test::TestEnvironment t;
    EXPECT_FALSE(RTL::isActive());
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(RTL::isActive());
    t.defaults().set(RTL::forceKey, false);
    EXPECT_FALSE(RTL::isActive());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    t.defaults().set(RTL::forceKey, true);
    EXPECT_TRUE(RTL::isActive());
}

TEST(RTLTest, MirrorsChildrenInsideTheirParents) {
    test::TestEnvironment t;
    QWidget panel;
    panel.resize(300, 120);
    auto* label = new QLabel("x", &panel);
    label->setGeometry(20, 10, 100, 15);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* box = new QWidget(&panel);
    box->setGeometry(200, 40, 80, 40);
    auto* inner = new QLineEdit(box);
    inner->setGeometry(5, 5, 30, 20);
    auto* centred = new QLabel("c", &panel);
    centred->setGeometry(0, 90, 300, 20);
    centred->setAlignment(Qt::AlignCenter);

    RTL::apply(&panel);  // not active: nothing moves
    EXPECT_EQ(label->x(), 20);

    t.defaults().set(RTL::forceKey, true);
    RTL::apply(&panel);
    EXPECT_EQ(panel.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(label->geometry(), QRect(180, 10, 100, 15));
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight | Qt::AlignAbsolute);
    EXPECT_TRUE(label->alignment() & Qt::AlignVCenter);
    EXPECT_EQ(box->geometry(), QRect(20, 40, 80, 40));
    EXPECT_EQ(inner->geometry(), QRect(45, 5, 30, 20));
    EXPECT_EQ(inner->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight | Qt::AlignAbsolute);
    EXPECT_EQ(centred->alignment(), Qt::AlignCenter);
    EXPECT_EQ(inner->layoutDirection(), Qt::RightToLeft);
}

TEST(RTLTest, AScrollAreaMirrorsItsDocumentsChildrenButNotTheDocument) {
    test::TestEnvironment t;
    t.defaults().set(RTL::forceKey, true);
    QWidget panel;
    panel.resize(200, 200);
    auto* scroll = new QScrollArea(&panel);
    scroll->setGeometry(0, 0, 150, 150);
    auto* document = new QWidget;
    document->resize(100, 300);
    auto* row = new QWidget(document);
    row->setGeometry(10, 0, 30, 10);
    scroll->setWidget(document);
    const QRect documentFrame = document->geometry();
    auto* text = new QTextEdit(&panel);
    text->setGeometry(160, 0, 40, 40);

    RTL::apply(&panel);
    EXPECT_EQ(scroll->geometry(), QRect(50, 0, 150, 150));
    EXPECT_EQ(document->geometry(), documentFrame);
    EXPECT_EQ(document->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(row->geometry(), QRect(60, 0, 30, 10));
    EXPECT_EQ(text->geometry().x(), 0);
    EXPECT_EQ(text->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
}

TEST(LanguageRegistryTest, AbilitiesAndCodes) {
    EXPECT_EQ(LanguageRegistry::normalized("pt_BR"), "pt");
    EXPECT_EQ(LanguageRegistry::normalized("EN-gb"), "en");
    EXPECT_EQ(LanguageRegistry::ability("zh"), LanguageAbility{});
    EXPECT_FALSE(LanguageRegistry::hasExtras("es"));
    EXPECT_TRUE(LanguageRegistry::hasExtras("en"));
    EXPECT_EQ(LanguageRegistry::languages([](const LanguageAbility& a) { return a.interfaceShipped; }),
              (QStringList{"en", "ru"}));
    EXPECT_EQ(LanguageRegistry::languages([](const LanguageAbility& a) { return a.recognition; }).size(), 15);
}

TEST(DevPathsTest, RepoPathPrefersTheEnvironment) {
    ScopedEnv env;
    env.unset("MURMELO_REPO_ROOT");
    env.unset("MURMELO_TEST_REPO_ROOT");
    // A test runs from the build, not installed: the developer tree is the source root.
    EXPECT_EQ(murmeloDevRoot(), murmeloSourceRoot());
    EXPECT_EQ(murmeloRepoPath("resources/x"), murmeloSourceRoot() + "/resources/x");
    EXPECT_TRUE(QFileInfo(murmeloSourceRoot() + "/resources/en.lproj").isDir());
    env.set("MURMELO_TEST_REPO_ROOT", "/t");
    EXPECT_EQ(murmeloRepoPath("a/b"), "/t/a/b");
    env.set("MURMELO_REPO_ROOT", "");
    EXPECT_EQ(murmeloRepoPath("a/b"), "/t/a/b");
    env.set("MURMELO_REPO_ROOT", "/r/");
    EXPECT_EQ(murmeloRepoPath("a/b"), "/r/a/b");
}

// An installed copy has no developer tree: nothing is looked up in the source tree, and only
// the user's own environment can name a repository.
TEST(DevPathsTest, AnInstalledCopyHasNoDeveloperTree) {
    ScopedEnv env;
    env.unset("MURMELO_REPO_ROOT");
    env.unset("MURMELO_TEST_REPO_ROOT");
    Bundle::setInstalledForTesting(true);
    EXPECT_EQ(murmeloDevRoot(), std::nullopt);
    EXPECT_EQ(murmeloDevPath("release/whisper-server"), std::nullopt);
    EXPECT_EQ(murmeloRepoPath("layout/models"), std::nullopt);
    env.set("MURMELO_REPO_ROOT", "/r");
    EXPECT_EQ(murmeloRepoPath("layout/models"), QString("/r/layout/models"));
    Bundle::setInstalledForTesting(false);
    env.unset("MURMELO_REPO_ROOT");
    EXPECT_EQ(murmeloDevPath("release/whisper-server"), murmeloSourceRoot() + "/release/whisper-server");
    Bundle::setInstalledForTesting(std::nullopt);
}

}  // namespace

// The program's own sources (tests left out), each with its text; nullopt for one that could
// not be read.
static QList<std::pair<QString, std::optional<QString>>> appSources() {
    QList<std::pair<QString, std::optional<QString>>> out;
    QDirIterator it(murmeloSourceRoot() + "/app", {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("Test.cpp"))) continue;
        QFile source(path);
        out.append({path, source.open(QIODevice::ReadOnly) ? std::optional(QString::fromUtf8(source.readAll())) : std::nullopt});
    }
    return out;
}

// Every key the program looks up has an English text: a key missing from the table would show
// Russian in the English interface. The Russian text stands beside each key in the code.
TEST(LocalizationCoverageTest, EveryKeyUsedInTheCodeIsInTheEnglishTable) {
    QFile file(murmeloSourceRoot() + "/resources/en.lproj/Localizable.strings");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    const auto table = Localization::parseTable(QString::fromUtf8(file.readAll()), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // L(QStringLiteral("key"), ...), L("key", ...) and the pages' t("key", ...).
    static const QRegularExpression lookup(QStringLiteral(
        R"re((?<![\w.])(?:L|t)\(\s*(?:QStringLiteral\(|QString::fromLatin1\(|QLatin1String\()?"([A-Za-z][\w.\-]*)"\)?\s*,)re"));
    QStringList missing;
    int seen = 0;
    for (const auto& [path, text] : appSources()) {
        if (path.contains(QLatin1String("TestSupport"))) continue;
        ASSERT_TRUE(text) << path.toStdString();
        for (auto m = lookup.globalMatch(*text); m.hasNext();) {
            const QString key = m.next().captured(1);
            ++seen;
            if (!table.contains(key)) missing << key + QStringLiteral(" (") + QFileInfo(path).fileName() + ')';
        }
    }
    EXPECT_GT(seen, 500);
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral("\n")).toStdString();
}

// What the interface shows in either language names this desktop's things, not a Mac's: no
// "macOS", "Mac", Keychain, Finder, Dock, menu bar or Command-key sign, in the English table
// or in the Russian text each key shows (the Russian table's entry, else the text beside it).
TEST(LocalizationCoverageTest, NoShownTextNamesAMacsThings) {
    const auto table = [](const char* code) {
        QFile file(murmeloSourceRoot() + "/resources/" + code + ".lproj/Localizable.strings");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code;
        return Localization::parseTable(QString::fromUtf8(file.readAll()));
    };
    const auto english = table("en"), russian = table("ru");
    static const QRegularExpression mac(QStringLiteral(
        R"re(\bmacOS\b|\bMac\b|Keychain|\bFinder\b|\bDock\b|⌘|⌥|System (Settings|Preferences)|menu bar|Системные настройки|строк[а-яё]* меню|[Сс]вязк[а-яё]* ключей)re"));
    QStringList found;
    for (auto it = english.begin(); it != english.end(); ++it)
        if (it.value().contains(mac)) found << QStringLiteral("en ") + it.key() + QStringLiteral(": ") + it.value();
    // L(QStringLiteral("key"), QStringLiteral("text") ...), the text possibly in several literals.
    static const QRegularExpression lookup(QStringLiteral(
        R"re((?<![\w.])L\(\s*QStringLiteral\("([A-Za-z][\w.\-]*)"\)\s*,\s*((?:QStringLiteral\("(?:[^"\\]|\\.)*"\)\s*\+?\s*)+))re"));
    static const QRegularExpression literal(QStringLiteral(R"re(QStringLiteral\("((?:[^"\\]|\\.)*)"\))re"));
    int seen = 0;
    for (const auto& [path, text] : appSources()) {
        if (path.contains(QLatin1String("TestSupport")) || !text) continue;
        for (auto m = lookup.globalMatch(*text); m.hasNext();) {
            const QRegularExpressionMatch use = m.next();
            const QString key = use.captured(1);
            QString shown;
            for (auto l = literal.globalMatch(use.captured(2)); l.hasNext();) shown += l.next().captured(1);
            if (russian.contains(key)) shown = russian.value(key);
            ++seen;
            if (shown.contains(mac)) found << QStringLiteral("ru ") + key + QStringLiteral(" (") + QFileInfo(path).fileName() + QStringLiteral("): ") + shown;
        }
    }
    EXPECT_GT(seen, 500);
    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
}

namespace {

bool hasCyrillic(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x530; });
}

// A literal's text as the compiler reads it from its source spelling: the escapes the program's
// texts use.
QString unescaped(const QString& source) {
    QString out;
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] != u'\\' || i + 1 == source.size()) {
            out += source[i];
            continue;
        }
        const QChar next = source[++i];
        if (next == u'n') out += u'\n';
        else if (next == u't') out += u'\t';
        else if (next == u'\\' || next == u'"' || next == u'\'') out += next;
        else {
            out += u'\\';  // a raw string's own backslash
            out += next;
        }
    }
    return out;
}

struct RussianLiteral {
    int line = 0;
    QString text;
    QString scope;
};

// The string literals of a C++ source that hold Cyrillic and stand neither inside a lookup (L,
// the pages' t, the plural helper) nor inside a log call, each with its scope: the innermost
// function, or variable being initialised, that holds it by name.
QList<RussianLiteral> unkeyedRussian(const QString& text) {
    static const QStringList lookups{QStringLiteral("L"), QStringLiteral("t"), QStringLiteral("Localization::textsInEveryLanguage"),
                                     QStringLiteral("Plural::noun"),
                                     QStringLiteral("Plural::count"), QStringLiteral("Plural::format")};
    static const QStringList logs{QStringLiteral("logLine"), QStringLiteral("logTrace"), QStringLiteral("qWarning"),
                                  QStringLiteral("qInfo"), QStringLiteral("qDebug"), QStringLiteral("qCritical")};
    static const QStringList keywords{QStringLiteral("if"),   QStringLiteral("for"),    QStringLiteral("while"),
                                      QStringLiteral("switch"), QStringLiteral("catch"), QStringLiteral("return"),
                                      QStringLiteral("else"), QStringLiteral("do"),     QStringLiteral("try")};
    const auto isName = [](const QString& t) { return !t.isEmpty() && (t[0].isLetter() || t[0] == u'_' || t[0] == u'~'); };
    const auto lastPart = [](const QString& name) { return name.section(QStringLiteral("::"), -1); };
    const auto nameChar = [](QChar x) { return x.isLetterOrNumber() || x == u'_' || x == u':' || x == u'~'; };
    QList<RussianLiteral> found;
    QStringList tokens;  // names, literals and the punctuation that frames a body, in order
    QStringList calls;   // the name before each open parenthesis
    QStringList scopes;  // the name of each open brace ("" for an unnamed one)
    QString statementName;  // the name before the first '=' of the statement
    // The name before the parenthesis that the ')' at tokens[k] closes.
    const auto nameBeforeCall = [&](qsizetype k) {
        int depth = 0;
        for (; k >= 0; --k) {
            if (tokens[k] == u')') ++depth;
            else if (tokens[k] == u'(' && --depth == 0) break;
        }
        return k > 0 ? tokens[k - 1] : QString();
    };
    const auto braceName = [&]() -> QString {
        if (tokens.isEmpty()) return {};
        const QString last = tokens.last();
        if (last == u')') {
            const QString name = nameBeforeCall(tokens.size() - 1);
            return isName(name) && !keywords.contains(name) ? lastPart(name) : QString();
        }
        if (last == QLatin1String("const") || last == QLatin1String("override") || last == QLatin1String("noexcept") ||
            last == QLatin1String("final")) {
            qsizetype k = tokens.size() - 2;
            while (k >= 0 && tokens[k] != u')') --k;
            const QString name = k >= 0 ? nameBeforeCall(k) : QString();
            return isName(name) ? lastPart(name) : QString();
        }
        if (last == u'=') return statementName;
        if (!isName(last)) return {};
        const QString before = tokens.size() >= 2 ? tokens[tokens.size() - 2] : QString();
        if (before == QLatin1String("namespace") || before == QLatin1String("struct") || before == QLatin1String("class") ||
            before == QLatin1String("enum"))
            return {};
        if (last == QLatin1String("else") || last == QLatin1String("do") || last == QLatin1String("try") ||
            last == QLatin1String("namespace"))
            return {};
        return lastPart(last);
    };
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            ++line;
            continue;
        }
        const bool lineStart = i == 0 || text[i - 1] == u'\n';
        const QStringView two = QStringView(text).mid(i, 2);
        if (two == QLatin1String("//") || (c == u'#' && lineStart)) {
            while (i + 1 < text.size() && text[i + 1] != u'\n') ++i;
            continue;
        }
        if (two == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            line += int(QStringView(text).mid(i, end - i).count(u'\n'));
            i = end + 1;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < text.size() && text[j] != c) j += text[j] == u'\\' ? 2 : 1;
            const QStringView literal = QStringView(text).mid(i + 1, j - i - 1);
            const bool allowed = std::any_of(calls.begin(), calls.end(),
                                             [&](const QString& call) {
                                                 // A qualified call (murmelo::L) is the same lookup.
                                                 return lookups.contains(call) || logs.contains(call) ||
                                                        lookups.contains(lastPart(call));
                                             });
            if (c == u'"' && hasCyrillic(literal) && !allowed) {
                QString scope = statementName;
                for (auto it = scopes.crbegin(); it != scopes.crend(); ++it)
                    if (!it->isEmpty()) {
                        scope = *it;
                        break;
                    }
                found.append({line, literal.toString(), scope});
            }
            tokens << QStringLiteral("\"");
            i = j;
            continue;
        }
        if (nameChar(c)) {
            qsizetype j = i;
            while (j < text.size() && nameChar(text[j])) ++j;
            tokens << text.mid(i, j - i);
            i = j - 1;
            continue;
        }
        if (c == u'(') {
            calls << (!tokens.isEmpty() && isName(tokens.last()) ? tokens.last() : QString());
            tokens << QStringLiteral("(");
        } else if (c == u')') {
            if (!calls.isEmpty()) calls.removeLast();
            tokens << QStringLiteral(")");
        } else if (c == u'=') {
            const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
            const QChar prev = i > 0 ? text[i - 1] : QChar();
            if (next != u'=' && !QStringLiteral("=!<>+-*/").contains(prev) && calls.isEmpty() && !tokens.isEmpty() &&
                isName(tokens.last()) && statementName.isEmpty())
                statementName = tokens.last();
            tokens << QStringLiteral("=");
        } else if (c == u'{') {
            scopes << braceName();
            tokens << QStringLiteral("{");
        } else if (c == u'}') {
            if (!scopes.isEmpty()) scopes.removeLast();
            tokens << QStringLiteral("}");
        } else if (c == u';') {
            if (calls.isEmpty()) statementName.clear();
            tokens << QStringLiteral(";");
        }
    }
    return found;
}

}  // namespace

// Every Russian text of the program is looked up with its English entry beside it, or is one of
// the exceptions named with why (log lines, language data, wording sent to a model, stored
// values). A new Russian literal anywhere in app/ fails here, and so does an exception that
// nothing needs any more.
TEST(LocalizationCoverageTest, EveryRussianLiteralOfTheProgramIsKeyedOrANamedException) {
    QSet<QString> allowed, used;
    for (const auto& e : test::RUSSIAN_LITERAL_EXCEPTIONS) allowed.insert(QString::fromLatin1(e.file) + u'#' + QString::fromUtf8(e.literal));
    QStringList found;
    int scanned = 0;
    const QString root = (murmeloSourceRoot() + QStringLiteral("/app")).section(u'/', 0, -2) + u'/';
    for (const auto& [path, text] : appSources()) {
        // Test-only code is no part of the interface.
        if (path.contains(QLatin1String("TestSupport")) || path.contains(QLatin1String("Fixture"))) continue;
        ASSERT_TRUE(text) << path.toStdString();
        ++scanned;
        const QString file = QString(path).remove(0, root.size());
        for (const RussianLiteral& hit : unkeyedRussian(*text)) {
            // Each exception is its own text: a new one beside it in the same function is caught.
            const QString id = file + u'#' + unescaped(hit.text);
            if (allowed.contains(id)) used.insert(id);
            else found << file + u':' + QString::number(hit.line) + QStringLiteral(" (") + hit.scope + QStringLiteral("): ") + hit.text;
        }
    }
    EXPECT_GT(scanned, 400);
    EXPECT_EQ(found.join(u'\n').toStdString(), "");
    QStringList stale;
    for (const QString& id : allowed)
        if (!used.contains(id)) stale << id;
    stale.sort();
    EXPECT_EQ(stale.join(u'\n').toStdString(), "") << "exceptions that no literal needs any more";

    // The scan itself: a bare literal is caught with its scope, a looked-up or logged one is not.
    const QString sample = QStringLiteral(
        "QString a() { return QStringLiteral(\"Голое\"); }\n"
        "QString b() { return L(QStringLiteral(\"k\"), QStringLiteral(\"Ключ\")); } // \"Комментарий\"\n"
        "void c() { logLine(QStringLiteral(\"журнал \") + f(QStringLiteral(\"x\"))); }\n"
        "static const QStringList words = {QStringLiteral(\"слово\")};\n"
        "QString d() { return Plural::count(n, QStringLiteral(\"k\"), QStringLiteral(\"а\"), QStringLiteral(\"б\"), "
        "QStringLiteral(\"в\")) + QStringLiteral(\" хвост\"); }\n"
        "void S::e() const { if (x) { show(QStringLiteral(\"Окно\")); } }\n");
    QStringList seen;
    for (const RussianLiteral& hit : unkeyedRussian(sample)) seen << QString::number(hit.line) + u' ' + hit.scope + u' ' + hit.text;
    EXPECT_EQ(seen, (QStringList{"1 a Голое", "4 words слово", "5 d  хвост", "6 e Окно"}));
}

// Every count's noun or sentence has its English forms: a key without them reads Russian.
TEST(LocalizationCoverageTest, EveryPluralKeyHasItsEnglishForms) {
    QFile file(murmeloSourceRoot() + "/resources/en.lproj/Localizable.strings");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto table = Localization::parseTable(QString::fromUtf8(file.readAll()));
    static const QRegularExpression use(
        QStringLiteral(R"re(Plural::(?:noun|count|format)\(\s*[^,;]+,\s*QStringLiteral\("([A-Za-z][\w.\-]*)"\))re"));
    QStringList missing;
    int seen = 0;
    for (const auto& [path, text] : appSources()) {
        ASSERT_TRUE(text) << path.toStdString();
        for (auto m = use.globalMatch(*text); m.hasNext();) {
            const QString key = m.next().captured(1);
            ++seen;
            for (const char* form : {".one", ".many"})
                if (!table.contains(key + QLatin1String(form))) missing << key + QLatin1String(form);
        }
    }
    EXPECT_GT(seen, 10);
    missing.removeDuplicates();
    EXPECT_EQ(missing.join(QLatin1Char('\n')).toStdString(), "");
}

// Counts take the noun's form by the interface language's rules: three Russian forms, two
// English ones, from the tables where a translation has them.
TEST_F(LocalizationTest, PluralFormsFollowTheInterfaceLanguage) {
    using Plural::Form;
    const struct {
        qint64 n;
        Form ru, en;
    } rules[] = {{0, Form::many, Form::many},  {1, Form::one, Form::one},    {2, Form::few, Form::many},
                 {4, Form::few, Form::many},   {5, Form::many, Form::many},  {11, Form::many, Form::many},
                 {12, Form::many, Form::many}, {14, Form::many, Form::many}, {21, Form::one, Form::many},
                 {22, Form::few, Form::many},  {25, Form::many, Form::many}, {101, Form::one, Form::many},
                 {111, Form::many, Form::many}, {1000001, Form::one, Form::many},
                 {-1, Form::one, Form::one},   {-3, Form::few, Form::many}};
    for (const auto& r : rules) {
        EXPECT_EQ(Plural::formFor(r.n, "ru"), r.ru) << r.n;
        EXPECT_EQ(Plural::formFor(r.n, "en"), r.en) << r.n;
    }
    EXPECT_EQ(Plural::formFor(std::numeric_limits<qint64>::min(), "ru"), Form::many);  // ...808

    restart({"ru-RU"});
    const auto meetings = [](qint64 n) { return Plural::count(n, "meetings.count", "встреча", "встречи", "встреч"); };
    EXPECT_EQ(meetings(1), "1 встреча");
    EXPECT_EQ(meetings(3), "3 встречи");
    EXPECT_EQ(meetings(11), "11 встреч");
    EXPECT_EQ(Plural::interfaceLocale().language(), QLocale::Russian);
    restart({"en-US", "en"});
    EXPECT_EQ(meetings(1), "1 meeting");
    EXPECT_EQ(meetings(3), "3 meetings");
    EXPECT_EQ(Plural::interfaceLocale().language(), QLocale::English);

    // A whole sentence by the count's form, filled with the arguments; English has no "few".
    const auto left = [](qint64 n) {
        return Plural::format(n, "meeting.notes.ask.size", "Наружу уйдёт %d символ текста встречи.",
                              "Наружу уйдут %d символа текста встречи.", "Наружу уйдёт %d символов текста встречи.", {n});
    };
    EXPECT_EQ(left(1), "1 character of the meeting's text will leave this computer.");
    EXPECT_EQ(left(3), "3 characters of the meeting's text will leave this computer.");
    restart({"ru-RU"});
    EXPECT_EQ(left(21), "Наружу уйдёт 21 символ текста встречи.");
    EXPECT_EQ(left(3), "Наружу уйдут 3 символа текста встречи.");
    EXPECT_EQ(left(111), "Наружу уйдёт 111 символов текста встречи.");
}
