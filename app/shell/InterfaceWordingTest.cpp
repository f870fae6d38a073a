// What a person reads on this Linux desktop, in both interface languages: the tables
// themselves, the status menu as the input layer fills it, the quit dialog, the language
// choice and the command line. None of it may speak of the Mac or show macOS key symbols.
#include "TestEnvironment.h"
#include "base/AppLanguage.h"
#include "base/Bundle.h"
#include "base/Localization.h"
#include "dictation/ModelPerformance.h"
#include "input/HotkeyDef.h"
#include "input/HotkeySign.h"
#include "keepawake/StayAwake.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingCorePages.h"
#include "onboarding/OnboardingHotkeyPages.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "onboarding/OnboardingSidePages.h"
#include "reply/ReplyProfiles.h"
#include "reply/QuickReplySettingsWindow.h"
#include "settings/model/Appearance.h"
#include "settings/application/PrefsAppPage.h"
#include "settings/appearance/PrefsAppearancePage.h"
#include "settings/dictation/PrefsCommandShowcase.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/dictation/PrefsKeysCard.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/window/PrefsOwnersTestSupport.h"
#include "settings/dictation/PrefsRecognitionCards.h"
#include "settings/window/PrefsWindow.h"
#include "settings/dictation/PrefsWordsCards.h"
#include "settings/stats/StatsMethodSheet.h"
#include "settings/stats/StatsPrefsView.h"
#include "settings/stats/StatsSections.h"
#include "shell/AppQuit.h"
#include "shell/OnboardingLink.h"
#include "shell/OneShotModes.h"
#include "shell/StatusMenuSections.h"
#include "sim/SimPermissions.h"
#include "ui/StatusMenu.h"
#include "ui/SmallControls.h"
#include "vocabulary/AppVocab.h"
#include "vocabulary/CorrectorManager.h"
#include "vocabulary/PersonalDictionary.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

// Words and symbols that belong to another platform. "⇧" is on PC keyboards too, but the
// key names say Shift, so it is listed with the others.
const QRegularExpression& foreignPlatform() {
    static const QRegularExpression re(QStringLiteral(
        "(?<![A-Za-z])Mac(?![a-z])|macOS|Apple|Spotlight|Launchpad|launchd|KeepAlive|Finder|[⌘⌥⌃⇧]"));
    return re;
}

const QRegularExpression& cyrillic() {
    static const QRegularExpression re(QStringLiteral("\\p{Cyrillic}"));
    return re;
}

// The widgets of one kind under `root`. The settings controls carry no meta-object of their
// own, so Qt's findChildren would take every widget for one of them.
template <class T>
QList<T*> widgetsOf(const QWidget& root) {
    QList<T*> out;
    for (QWidget* w : root.findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) out << t;
    return out;
}

// Every text of the menu, its submenus included, labelled by the item's name.
void collect(const QList<MenuEntry>& entries, QList<QPair<QString, QString>>& out) {
    for (const MenuEntry& e : entries) {
        if (e.separator) continue;
        out << qMakePair(e.name, e.title);
        collect(e.submenu, out);
    }
}

class InterfaceWordingTest : public ::testing::TestWithParam<const char*> {
protected:
    InterfaceWordingTest() {
        // The build lines quote commit messages, which are no interface text.
        Bundle::setInfoForTesting(QHash<QString, QString>{});
        env.defaults().set(QStringLiteral("AppleLanguages"), QVariantList{QString::fromLatin1(GetParam())});
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
        resetHotkeyCacheForTesting();
    }
    ~InterfaceWordingTest() override {
        PersonalDictionary::invalidateCache();
        Bundle::setInfoForTesting(std::nullopt);
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
        resetHotkeyCacheForTesting();
    }
    bool english() const { return QLatin1String(GetParam()) == QLatin1String("en"); }

    // The texts a person reads, with where each comes from.
    QList<QPair<QString, QString>> texts() {
        QList<QPair<QString, QString>> out;
        collect(StatusMenu::model(), out);
        const QuitConfirmation quit = AppQuit::confirmation(QStringLiteral("Ondrix"), true, false);
        out << qMakePair(QStringLiteral("quit title"), quit.title) << qMakePair(QStringLiteral("quit body"), quit.body);
        for (const QString& t : quit.buttonTitles) out << qMakePair(QStringLiteral("quit button"), t);
        for (const auto& choice : AppLanguage::choices())
            out << qMakePair(QStringLiteral("language ") + choice.code, choice.title());
        out << qMakePair(QStringLiteral("--help"), OneShotModes::helpText());
        out << qMakePair(QStringLiteral("unknown option"), OneShotModes::unknownOptionText(QStringLiteral("--x")));
        out << qMakePair(QStringLiteral("--stay-awake-status"), StayAwake::report());
        out << qMakePair(QStringLiteral("model speed"), ModelPerformance::summary(QStringLiteral("no-such-model")));
        // A machine whose processor has no name.
        out << qMakePair(QStringLiteral("model speed device"), ModelPerformance::hardwareName(std::nullopt));
        out << settingsTexts();
        out << onboardingTexts();
        return out;
    }

    // The introduction's key pages: the voice page in each phase, the command page with each
    // example, their pickers' menus and the faces of the keys; the layout and polish pages; the
    // selection page, the permission cards as asked, refused and with no panel to open, and
    // the ready page with and without a Russian source, a command key and a polish key.
    static QList<QPair<QString, QString>> onboardingTexts() {
        QList<QPair<QString, QString>> out;
        OnboardingLink link;
        OnboardingState st(link);
        const auto page = [&out](QWidget& w, OnboardingKeyMenu& picker, const QString& where) {
            for (const QLabel* l : w.findChildren<QLabel*>()) out << qMakePair(where, l->text());
            for (const QWidget* c : w.findChildren<QWidget*>())
                if (!c->accessibleName().isEmpty()) out << qMakePair(where, c->accessibleName());
            for (const OnboardingKeyMenu::Entry& e : OnboardingKeyMenu::entries(picker.options(), picker.recommended(), true))
                out << qMakePair(where + QStringLiteral(" key menu"), e.title);
        };
        for (VoiceModelPreparationPhase phase :
             {VoiceModelPreparationPhase::idle, VoiceModelPreparationPhase::ready, VoiceModelPreparationPhase::failed}) {
            OnboardingVoicePage voice(st, [phase] { return phase; }, OnboardingActions::noop(), false, false);
            page(voice, voice.picker(), QStringLiteral("voice page"));
        }
        for (OnboardingCommandDemo demo :
             {OnboardingCommandDemo::reply, OnboardingCommandDemo::explain, OnboardingCommandDemo::recipe}) {
            st.setCommandDemo(demo);
            OnboardingCommandPage command(st, OnboardingActions::noop(), false, false);
            page(command, command.picker(), QStringLiteral("command page"));
        }
        OnboardingPolishPage polish(st, OnboardingActions::noop(), false, false);
        page(polish, polish.picker(), QStringLiteral("polish page"));
        // The layout page's example is a Russian word typed on the English layout, in every
        // interface language; the rest is the interface's.
        OnboardingLayoutPage layout(st, OnboardingActions::noop(), false, false);
        for (const QLabel* l : layout.findChildren<QLabel*>())
            if (l->text() != QStringLiteral("привет")) out << qMakePair(QStringLiteral("layout page"), l->text());
        for (const QWidget* c : layout.findChildren<QWidget*>())
            if (!c->accessibleName().isEmpty()) out << qMakePair(QStringLiteral("layout page"), c->accessibleName());
        // The layout example is a Russian word in every interface language, as on the layout page.
        const auto shown = [&out](const QWidget& w, const QString& where) {
            for (const QLabel* l : w.findChildren<QLabel*>())
                if (!l->text().contains(QStringLiteral("привет"))) out << qMakePair(where, l->text());
            for (const QWidget* c : w.findChildren<QWidget*>())
                if (!c->accessibleName().isEmpty()) out << qMakePair(where, c->accessibleName());
            for (const QAbstractButton* b : w.findChildren<QAbstractButton*>()) out << qMakePair(where, b->text());
        };
        OnboardingSelectionPage selection(false, false);
        shown(selection, QStringLiteral("selection page"));
        sim::SimPermissions system;
        ScopedService<Permissions> permissionsScope(static_cast<Permissions&>(system));
        for (bool denied : {false, true})
            for (bool panes : {true, false}) {
                system.panesKnown = panes;
                OnboardingPermissionsPage permissions({[] { return false; }, [denied] { return denied; },
                                                       [] { return false; }, {}, {}},
                                                      OnboardingActions::noop(), false);
                shown(permissions, QStringLiteral("permissions page"));
            }
        st.refreshHotkeys();
        for (bool available : {true, false})
            for (VoiceModelPreparationPhase phase : {VoiceModelPreparationPhase::idle, VoiceModelPreparationPhase::ready}) {
                OnboardingReadyPage ready(st, {{}, {}, {}, [available] { return available; }, [phase] { return phase; }},
                                          OnboardingActions::noop(), false);
                shown(ready, QStringLiteral("ready page"));
            }
        for (qint64 code : {54, 55, 60, 61, 63, -1}) {
            out << qMakePair(QStringLiteral("ready page polish %1").arg(code), OnboardingReady::polishDetail(code))
                << qMakePair(QStringLiteral("ready page key %1").arg(code), OnboardingReady::keyGlyph(code));
            const OnboardingKeyFace face = onboardingKeyFace(code);
            out << qMakePair(QStringLiteral("introduction key %1").arg(code), face.sign + QLatin1Char(' ') + face.word)
                << qMakePair(QStringLiteral("introduction key %1").arg(code), onboardingHotkeyTitle(code));
        }
        return out;
    }

    // The settings window: its pages, the theme and design choices, key names, time limits and
    // the status lines of the model card.
    static QList<QPair<QString, QString>> settingsTexts() {
        QList<QPair<QString, QString>> out;
        out << qMakePair(QStringLiteral("settings window"), L(QStringLiteral("prefs.window.title"), QStringLiteral("Настройки")));
        for (PrefsTab tab : PrefsTabs::allCases) out << qMakePair(QStringLiteral("settings page"), PrefsTabs::title(tab));
        for (AppAppearance a : AppAppearances::allCases)
            out << qMakePair(QStringLiteral("window theme"), AppAppearances::title(a));
        for (AppOrbStyle o : AppOrbStyles::allCases) out << qMakePair(QStringLiteral("design"), AppOrbStyles::title(o));
        for (qint64 code : {54, 55, 60, 61, 62, -1})
            out << qMakePair(QStringLiteral("settings key %1").arg(code), settingsHotkeyTitle(code));
        for (qint64 code : {54, 55, 60, 61, 63, -1}) {
            const HotkeySign sign = hotkeySign(code);
            out << qMakePair(QStringLiteral("key drawing %1").arg(code), sign.sign + QLatin1Char(' ') + sign.word);
        }
        for (int hours : {0, 1, 4, 8})
            out << qMakePair(QStringLiteral("keep-awake limit"), PrefsStayAwakeCard::holdTitle(hours));
        const StatsMonthHeaderTexts stats = statsMonthHeaderTexts(QDateTime(QDate(2025, 3, 31), QTime(12, 0)));
        for (const QString& t : {stats.title, stats.note, stats.methodButton, stats.shareButton})
            out << qMakePair(QStringLiteral("statistics page"), t);
        // The dashboard's cards over an empty month and the methodology sheet with its
        // privacy card and the question before deleting.
        MonthlyStatsSnapshot month;
        month.month = QDateTime(QDate(2025, 3, 31), QTime(12, 0));
        PrefsState st;
        QWidget holder;
        new StatsHeroCard(month, Water{}, &holder);
        new StatsValueStoryCard(month, Water{}, &holder);
        new StatsTrendCard(month, Water{}, &holder);
        new StatsMethodSheet(st, Water{}, [] {}, &holder);
        for (const QLabel* l : holder.findChildren<QLabel*>()) out << qMakePair(QStringLiteral("statistics"), l->text());
        for (const QAbstractButton* b : holder.findChildren<QAbstractButton*>())
            out << qMakePair(QStringLiteral("statistics button"), b->text());
        MonthlyStatsMonth helped;
        helped.typoCorrections = helped.layoutCorrections = helped.quickReplies = 1;
        helped.meetingSeconds = 60;
        out << qMakePair(QStringLiteral("statistics support"), StatsSections::supportHeading(month.month));
        for (const StatsSupportItem& item : StatsSections::supportItems(helped))
            out << qMakePair(QStringLiteral("statistics support"), item.verb)
                << qMakePair(QStringLiteral("statistics support"), item.result);
        const AlertModel question = StatsMethodPrivacy::deleteQuestion();
        out << qMakePair(QStringLiteral("statistics question"), question.title)
            << qMakePair(QStringLiteral("statistics question"), question.informative);
        // The application page with the keep-awake limits open and a lock left behind, a work
        // build's panel row, and the appearance page.
        {
            test::FakeOwners owners;
            owners.workBuild = QStringLiteral("feature/x");
            owners.awake.orphan = true;
            PrefsWindow ctl(owners);
            ctl.refresh();
            ctl.state().setAppLanguageRestartNeeded(true);
            bool limitsOpen = true;
            QWidget pages;
            auto* app = new PrefsAppPage(ctl.state(), ctl, limitsOpen, Water{}, &pages);
            auto* appearance = new PrefsAppearancePage(ctl.state(), ctl, Water{}, &pages);
            for (const QLabel* l : pages.findChildren<QLabel*>()) out << qMakePair(QStringLiteral("settings pages"), l->text());
            for (const QAbstractButton* b : pages.findChildren<QAbstractButton*>())
                out << qMakePair(QStringLiteral("settings pages button"), b->text())
                    << qMakePair(QStringLiteral("settings pages button"), b->accessibleName());
            for (const PrefsPicker* p : {app->stayAwakeCard()->holdPicker(), app->stayAwakeCard()->floorPicker()})
                out << qMakePair(QStringLiteral("keep-awake picker"), p->label()->text());
            for (AppOrbStyle o : AppOrbStyles::allCases)
                out << qMakePair(QStringLiteral("design card"), appearance->designCard(o)->caption())
                    << qMakePair(QStringLiteral("design card"), appearance->designCard(o)->toolTip());
        }
        // The reply settings, on each route.
        QuickReplySettingsModel reply;
        for (int index : {QuickReplySettingsModel::agentIndex, QuickReplySettingsModel::cloudIndex}) {
            reply.pickRoute(index);
            out << qMakePair(QStringLiteral("reply route"), reply.routeStatus)
                << qMakePair(QStringLiteral("reply key"), reply.keyStatus);
        }
        out << qMakePair(QStringLiteral("reply help"), QuickReplySettingsModel::helpText(hotkeyTitle(activeCommandHotkey())));
        // The dictation page's recognition cards, mid-download with the models card open.
        for (const QString& model : {QStringLiteral("q5"), QStringLiteral("parakeet-tdt-v3")}) {
            PrefsState page;
            page.setModelID(model);
            page.setProgressShown(true);
            page.setProgressText(QStringLiteral("…"));
            page.setFooter(QStringLiteral("…"));
            page.modelsExpanded = true;
            PrefsRecognitionCards cards(page, PrefsWindow::shared(), Water{false, true});
            for (const QLabel* l : cards.findChildren<QLabel*>()) out << qMakePair(QStringLiteral("recognition card"), l->text());
            // The pill has no meta-object of its own: told apart from other buttons by its type.
            for (const QAbstractButton* b : cards.findChildren<QAbstractButton*>())
                if (const auto* p = dynamic_cast<const PrefsPill*>(b))
                    out << qMakePair(QStringLiteral("recognition pill"), p->model.title);
            // The languages are named in their own tongue; only "automatic" is ours.
            out << qMakePair(QStringLiteral("recognition language"), PrefsRecognitionCards::languageOptions(model)[0].title());
        }
        PrefsState keysModel;
        PrefsKeysCard keys(keysModel, PrefsWindow::shared(), Water{false, true});
        for (const QLabel* l : keys.findChildren<QLabel*>()) out << qMakePair(QStringLiteral("keys card"), l->text());
        for (bool command : {false, true})
            for (const QAction* a : keys.menu(command)->actions()) out << qMakePair(QStringLiteral("keys menu"), a->text());
        PrefsCommandShowcase showcase(Water{false, true});
        for (const QLabel* l : showcase.findChildren<QLabel*>()) out << qMakePair(QStringLiteral("command showcase"), l->text());
        out << qMakePair(QStringLiteral("command showcase key"), PrefsCommandShowcase::capText());
        for (const auto& o : PrefsRecognitionCards::cleanupOptions())
            out << qMakePair(QStringLiteral("clean-up mode"), o.title())
                << qMakePair(QStringLiteral("clean-up hint"), PrefsRecognitionCards::cleanupHint(o.value));
        out << personalizationTexts();
        return out;
    }

    // The dictation page's words and reply-style cards, both open, with one application's own
    // terms and another's own reply profile, through every state of the personal words: none,
    // too many for the hint, some not kept, cleared.
    static QList<QPair<QString, QString>> personalizationTexts() {
        QList<QPair<QString, QString>> out;
        AppVocab::setVocab(QStringLiteral("Qt"), QStringLiteral("org.gnome.gedit"), QStringLiteral("gedit"));
        ReplyProfiles::save(ReplyProfile{}, QStringLiteral("org.telegram.desktop"), QStringLiteral("Telegram"));
        PersonalDictionary::setWords({});
        test::FakeOwners owners;
        PrefsWindow ctl(owners);
        ctl.refresh();
        PrefsPersonalization cards(ctl.state(), ctl, Water{false, true});
        out << qMakePair(QStringLiteral("personalisation section"), widgetsOf<PrefsSectionLabel>(cards).value(0)->shownText());
        cards.wordsCard()->header()->click();
        cards.replyCard()->header()->click();
        out << qMakePair(QStringLiteral("personalisation header"), cards.wordsCard()->header()->text())
            << qMakePair(QStringLiteral("personalisation header"), cards.replyCard()->header()->text());

        const auto add = [&](const QString& where, const QString& text) { out << qMakePair(where, text); };
        const auto read = [&] {
            for (const QLabel* l : cards.findChildren<QLabel*>()) add(QStringLiteral("personalisation"), l->text());
            for (const Cap* c : widgetsOf<Cap>(cards)) add(QStringLiteral("personalisation caption"), c->model.text);
            for (const QWidget* c : cards.findChildren<QWidget*>())
                if (!c->accessibleName().isEmpty()) add(QStringLiteral("personalisation"), c->accessibleName());
            for (const QAbstractButton* b : cards.findChildren<QAbstractButton*>())
                if (const auto* p = dynamic_cast<const PrefsPill*>(b)) add(QStringLiteral("personalisation pill"), p->model.title);
            for (PrefsPicker* p : widgetsOf<PrefsPicker>(cards)) {
                add(QStringLiteral("personalisation picker"), p->currentTitle());
                for (const QAction* a : p->buildMenu()->actions()) add(QStringLiteral("personalisation picker"), a->text());
            }
        };
        read();
        QStringList many;
        for (int i = 0; i < 80; ++i)
            many << QStringLiteral("word") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26) + QStringLiteral("long");
        for (const QString& words : {many.join(QStringLiteral(", ")), QStringLiteral("Qt, qt, q"), QString()}) {
            ctl.state().setMyWordsText(words);
            ctl.saveMyWords();
            read();
        }
        return out;
    }

    // A local corrector counts as installed (an engine and the model's files), so that the
    // polish item names its key.
    static CorrectorManager::Config installedCorrector(const QString& root) {
        const QString dir = root + QStringLiteral("/corrector-models/") + QLatin1String(CORRECTOR_MODEL_DIRNAME);
        QDir().mkpath(dir);
        for (const char* name : {"model.bin", "tokenizer.json"}) {
            QFile f(dir + u'/' + QLatin1String(name));
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        CorrectorManager::Config c;
        c.modelsDir = root + QStringLiteral("/corrector-models");
        c.logPath = root + QStringLiteral("/corrector.log");
        c.engine = [] { return std::optional(CorrectorEngine::bundled(QStringLiteral("/bin/true"))); };
        return c;
    }

    test::TestEnvironment env;
    CorrectorManager corrector{installedCorrector(env.root())};
    ScopedService<CorrectorManager> correctorScope{corrector};
    StatusMenuSections sections;  // as the subsystems fill them
};

TEST_P(InterfaceWordingTest, TheTableSpeaksOfNoOtherPlatform) {
    QFile file(QDir(Bundle::resourcePath(QString::fromLatin1(GetParam()) + QStringLiteral(".lproj")))
                   .filePath(QStringLiteral("Localizable.strings")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QString error;
    const QHash<QString, QString> table = Localization::parseTable(QString::fromUtf8(file.readAll()), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        EXPECT_FALSE(it.value().contains(foreignPlatform())) << it.key().toStdString() << ": " << it.value().toStdString();
        // The product is Ondrix to its user; "murmelo" names only the executable.
        EXPECT_FALSE(it.value().contains(QStringLiteral("Murmelo")))
            << it.key().toStdString() << ": " << it.value().toStdString();
    }
}

TEST_P(InterfaceWordingTest, MenuDialogsAndCommandLineSpeakOfNoOtherPlatform) {
    ASSERT_EQ(Localization::language(), QString::fromLatin1(GetParam()));
    // With the default keys, then with the command key off and others chosen.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            setHotkey(55);
            disableCommandHotkey();
            setPolishHotkey(61);
        }
        for (const auto& [where, text] : texts()) {
            EXPECT_FALSE(text.contains(foreignPlatform())) << where.toStdString() << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Murmelo"))) << where.toStdString() << ": " << text.toStdString();
        }
    }
    // The settings window's texts come from the tables too.
    if (english()) {
        for (const auto& [where, text] : settingsTexts() + onboardingTexts())
            EXPECT_FALSE(text.contains(cyrillic())) << where.toStdString() << ": " << text.toStdString();
    }
}

// Key names come from the tables: an English menu shows English key names only.
TEST_P(InterfaceWordingTest, KeyNamesAreTheLinuxKeysInTheInterfaceLanguage) {
    struct Case {
        qint64 dictation, command, polish;
        const char* header[2];  // Russian, English
        const char* polish_[2];
    } const cases[] = {
        {54, 61, 60, {"Ondrix — правый Ctrl диктовка · правый Alt команда", "Ondrix — right Ctrl dictation · right Alt command"},
         {"Улучшить текст — правый Shift", "Improve text — right Shift"}},
        {55, -1, 61, {"Ondrix — левый Ctrl диктовка · выключено команда", "Ondrix — left Ctrl dictation · off command"},
         {"Улучшить текст — правый Alt", "Improve text — right Alt"}},
    };
    const int language = english() ? 1 : 0;
    for (const Case& c : cases) {
        setHotkey(c.dictation);
        if (c.command < 0) disableCommandHotkey(); else setCommandHotkey(c.command);
        setPolishHotkey(c.polish);
        const QList<MenuEntry> model = StatusMenu::model();
        QString header, polish;
        for (const MenuEntry& e : model) {
            if (e.name == QLatin1String("header")) header = e.title;
            if (e.name == QLatin1String("togglePolish")) polish = e.title;
        }
        EXPECT_EQ(header, QString::fromUtf8(c.header[language]));
        EXPECT_EQ(polish, QString::fromUtf8(c.polish_[language]));
        if (english()) {
            EXPECT_FALSE(header.contains(cyrillic())) << header.toStdString();
            EXPECT_FALSE(OneShotModes::helpText().contains(cyrillic()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, InterfaceWordingTest, ::testing::Values("ru", "en"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
