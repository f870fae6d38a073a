// The English table holds every key the AI and screen-reply texts ask for: a key it lacks is a
// Russian text in the middle of the English interface.
#include "ai/QuickActionID.h"
#include "ai/QuickReplyResult.h"
#include "base/DevPaths.h"
#include "base/Localization.h"
#include "reply/CodexActionContract.h"
#include "reply/ReplyPersonalizationGuard.h"
#include "reply/ReplyProfiles.h"
#include "reply/ScreenContext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(EnglishTable, HoldsEveryKeyOfTheAiAndReplyTexts) {
    const QString root = murmeloSourceRoot();
    QSet<QString> english;
    static const QRegularExpression entry(QStringLiteral("^\"([^\"]+)\"\\s*="), QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(readAll(root + QStringLiteral("/resources/en.lproj/Localizable.strings"))); it.hasNext();)
        english.insert(it.next().captured(1));
    ASSERT_FALSE(english.isEmpty());

    static const QRegularExpression use(QStringLiteral("\\bL\\(\\s*QStringLiteral\\(\"([^\"]+)\"\\)"));
    QStringList missing;
    int used = 0;
    for (const char* folder : {"/app/ai", "/app/reply"}) {
        QDirIterator files(root + QLatin1String(folder), {QStringLiteral("*.cpp")}, QDir::Files);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String("Test.cpp"))) continue;
            for (auto it = use.globalMatch(readAll(path)); it.hasNext();) {
                const QString key = it.next().captured(1);
                ++used;
                // A key completed at run time: one per action.
                if (key.endsWith(QLatin1Char('.'))) {
                    for (QuickActionID action : QuickActionIDs::allCases())
                        if (!english.contains(key + QuickActionIDs::rawValue(action))) missing << key + QuickActionIDs::rawValue(action);
                    continue;
                }
                if (!english.contains(key)) missing << key + QStringLiteral(" (") + QFileInfo(path).fileName() + u')';
            }
        }
    }
    EXPECT_GT(used, 50);
    EXPECT_EQ(missing.join(QLatin1Char('\n')).toStdString(), "");
}

// Errors are built in code, not looked up by a literal the scan above sees whole: each kind is
// asked for here, with the interface in English and in Russian.
class ReplyErrorLanguage : public ::testing::Test {
protected:
    void TearDown() override { Localization::resetForTesting(QStringList{QStringLiteral("ru")}); }
    static bool cyrillic(const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x530; });
    }
};

TEST_F(ReplyErrorLanguage, CloudAndAgentErrorsFollowTheInterfaceLanguage) {
    using Q = QuickReplyError::Kind;
    using C = CodexBridgeError::Kind;
    const QString detail = QStringLiteral("detail-x");
    const QList<QuickReplyError> cloud = {
        {Q::transport, 0, detail},      {Q::api, 401, detail},        {Q::api, 429, detail},      {Q::api, 500, detail},
        {Q::refusal, 0, detail},        {Q::truncated, 0, detail},    {Q::truncated, 0, {}},      {Q::missingKey, 0, {}},
        {Q::invalidRequest, 0, {}},     {Q::invalidResponse, 0, detail}, {Q::invalidResponse, 0, {}},
    };
    const QList<C> agent = {C::launchFailed, C::protocolFailure, C::unsafeTool, C::executableNotFound,
                            C::notSignedIn,  C::invalidResponse, C::timedOut};

    Localization::resetForTesting(QStringList{QStringLiteral("en")});
    ASSERT_EQ(Localization::language(), QStringLiteral("en"));
    for (const QuickReplyError& e : cloud) {
        const QString text = e.errorDescription();
        EXPECT_FALSE(text.isEmpty() || cyrillic(text)) << int(e.kind) << ' ' << e.status << ' ' << text.toStdString();
        // What the service said still reaches the person, and the status tells one failure from another.
        if (!e.message.isEmpty() && e.kind != Q::api) EXPECT_TRUE(text.contains(detail)) << text.toStdString();
        // A failure on the service's side names its status, not the service's own (English) words.
        if (e.kind == Q::api && e.status == 500)
            EXPECT_TRUE(text.contains(QStringLiteral("500")) && !text.contains(detail)) << text.toStdString();
    }
    for (C kind : agent) {
        const QString text = CodexBridgeError{kind, {}}.errorDescription();
        EXPECT_FALSE(text.isEmpty() || cyrillic(text)) << int(kind) << ' ' << text.toStdString();
    }

    // The Russian texts stay as they were.
    Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    EXPECT_EQ(QuickReplyError({Q::api, 500, detail}).errorDescription(),
              QStringLiteral("Сервис ответов дал сбой на своей стороне (ошибка 500). Попробуйте позже."));
    EXPECT_EQ(QuickReplyError({Q::api, 404, detail}).errorDescription(), QStringLiteral("Сервис ответов вернул ошибку 404: detail-x"));
    EXPECT_EQ(QuickReplyError({Q::truncated, 0, detail}).errorDescription(),
              QStringLiteral("Ответ не поместился в отведённый размер (detail-x). Попробуйте выделить кусок покороче или "
                             "переспросить короче."));
    EXPECT_EQ(CodexBridgeError({C::timedOut, {}}).errorDescription(), QStringLiteral("Codex не успел ответить. Попробуйте ещё раз."));
}

// The reply profiles' labels, the categories, the guard's notes and the context's source are
// shown in the interface language; the Russian stays as it was, and the raw values that go into
// the request do not follow the interface.
TEST_F(ReplyErrorLanguage, ProfileLabelsAndNotesFollowTheInterfaceLanguage) {
    const auto shown = [] {
        QStringList out;
        for (auto m : allMediums()) out << title(m);
        for (auto t : allTones()) out << title(t);
        for (auto l : allLengths()) out << title(l);
        for (auto c : {QuickActionAppCategory::mail, QuickActionAppCategory::chat, QuickActionAppCategory::document,
                       QuickActionAppCategory::browser, QuickActionAppCategory::generic})
            out << title(c);
        out << ReplyPersonalizationGuard::greetingWarning() << ReplyPersonalizationGuard::signOffWarning();
        for (auto s : {ScreenContextSource::axSelection, ScreenContextSource::axWindow, ScreenContextSource::ocr,
                       ScreenContextSource::clipboard})
            out << title(s);
        return out;
    };
    Localization::resetForTesting(QStringList{QStringLiteral("en")});
    for (const QString& text : shown()) EXPECT_FALSE(text.isEmpty() || cyrillic(text)) << text.toStdString();
    EXPECT_EQ(rawValue(ScreenContextSource::axWindow), QStringLiteral("текст окна"));
    EXPECT_EQ(ruTitle(QuickActionAppCategory::chat), QStringLiteral("мессенджер"));
    ScreenContext context;
    context.appName = QStringLiteral("Mail");
    context.source = ScreenContextSource::axSelection;
    EXPECT_EQ(context.label(), QStringLiteral("Mail · selection"));

    Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    EXPECT_EQ(shown(),
              (QStringList{"Определять по тексту", "Письмо", "Чат", "Комментарий", "Как в исходном", "Официальный",
                           "Нейтральный", "Свободный", "По входящему", "Коротко", "Подробно", "почта", "мессенджер",
                           "документы", "браузер", "прочее",
                           "Имя в обращении убрано: текст всего окна не подтверждает адресата.",
                           "Имя в подписи убрано или заменено на настроенную подпись.", "выделение", "текст окна",
                           "снимок окна", "буфер обмена"}));
}

}  // namespace
