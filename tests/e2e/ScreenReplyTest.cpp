// A spoken reply command from the held key to the reply: the stand-in recognition server hears
// the command, the window of the application in front gives the context, the Responses
// stand-in answers, and the reply lands in the card or straight in the field.
#include "DictationSupport.h"

#include "ScopedEnv.h"
#include "TestFiles.h"
#include "ai/AIProvider.h"
#include "ai/CloudActionHistory.h"
#include "ai/CloudResultWindow.h"
#include "dictation/DictationSeam.h"
#include "input/TextWriteTrace.h"
#include "reply/QuickReplySettingsWindow.h"
#include "reply/ReplySeam.h"
#include "reply/ScreenReplyCoordinator.h"
#include "reply/ScreenReplyDeliveryDecision.h"
#include "sim/SimKeyStore.h"
#include "stats/MonthlyStats.h"
#include "ui/AppState.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;

const QString MAIL = QStringLiteral("org.kde.kmail2");
const QString WHOLE_WINDOW = QStringLiteral("Контекст взят из всего окна, а не из выделения — проверьте, на то ли отвечаем.");

QJsonObject answer(const QString& reply) {
    const QJsonObject result{{"action_title", "Ответ на письмо"}, {"reply", reply},          {"output_language", "ru"},
                             {"needs_confirmation", false},       {"warning", ""},          {"actions", QJsonArray{}}};
    return QJsonObject{{"text", QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))}};
}

class ScreenReplyE2E : public e2e::RecognitionFixture {
protected:
    ScreenReplyE2E() {
        OpenAIKeychain::shared().invalidateCache();
        BundledKey::resetForTesting(desk.env.root() + "/no-bundled-key.txt");
        keys.write("com.local.murmelo.openai", "api-key", "label", QByteArray("sk-test-0123456789abcdef"));
        OpenAIKeychain::shared().reloadForTesting();  // the start-up's read ahead
        card.useHistory(&history);
        // As start-up does.
        ReplySeam::shared().bindDictationNeighbours();
        DictationSeam::shared().tapDictationInstall();
        AppState::shared().ensureStatusItem();
        recordTakes();
        neighbours.reviveServer = [] {};
        desk.setting("smartCleanup.mode.v1", "literal");
        desk.setting("textWriteTrace", true);
        serve("ответь на это письмо, что приеду в 16:00");
    }
    ~ScreenReplyE2E() override {
        ScreenReplyCoordinator::shared().cancel();
        card.close();
        card.useHistory(nullptr);
        OpenAIKeychain::shared().invalidateCache();
        BundledKey::resetForTesting();
    }

    void answerWith(const QStringList& replies) {
        QJsonArray list;
        for (const QString& r : replies) list << answer(r);
        test::writeFile(desk.env.root() + "/script.json",
                        QJsonDocument(QJsonObject{{"responses", list}}).toJson(QJsonDocument::Compact));
        service.emplace(test::startResponsesStandIn(desk.env.root() + "/record.jsonl", desk.env.root() + "/script.json"));
        host.emplace(AIProvider::HOST_ENVIRONMENT, service->base().toUtf8());
        ASSERT_TRUE(service->running());
    }

    // A letter open in the mail application: its window reads 300 characters, nothing is
    // selected, and the reply field has the focus.
    e2e::Field openLetter(const QString& bundleID = MAIL) {
        e2e::Field field = desk.open(bundleID, QString(), QStringLiteral("AXTextArea"));
        auto window = std::make_shared<sim::SimField>();
        window->role = QStringLiteral("AXWindow");
        auto body = std::make_shared<sim::SimField>();
        body->role = QStringLiteral("AXStaticText");
        body->value = QStringLiteral("Добрый день! Ждём вас завтра на встрече. ").repeated(8).left(300);
        window->children = {body};
        desk.desktop.app(bundleID)->focusedWindow = window;
        return field;
    }

    bool dictate() {
        const size_t before = outcomes.size();
        play(2.0);
        desk.hold(kRightCtrl, 2.0, kCommand);
        desk.wait(0.3);
        return until([&] { return outcomes.size() > before; });
    }
    QJsonObject sentBody(int index) const {
        return QJsonDocument::fromJson(service->requests().value(index).value("body").toString().toUtf8()).object();
    }
    QJsonObject sentInput(int index) const {
        return QJsonDocument::fromJson(sentBody(index).value("input").toString().toUtf8()).object();
    }
    QString appName(const QString& bundleID) { return desk.desktop.app(bundleID)->identity.localizedName; }
    qint64 quickReplies() const { return MonthlyStats::snapshot().record.quickReplies; }
    int pastes() const {
        return desk.logCount(QStringLiteral("BEGIN origin=") + rawValue(TextWriteOrigin::screenReply) + QLatin1Char(' '));
    }

    sim::SimKeyStore keys;
    ScopedService<KeyStore> keysScope{keys};
    CloudActionHistory history{Defaults::shared()};
    CloudResultWindow& card = CloudResultWindow::shared();
    std::optional<test::ResponsesStandIn> service;
    std::optional<test::ScopedEnv> host;
};

TEST_F(ScreenReplyE2E, ASpokenReplyOverALetterComesBackInTheCardWithItsWarnings) {
    ScreenReplyAutoInsertPolicy::setEnabled(false);
    answerWith({QStringLiteral("Добрый день! Приеду в 16:00."), QStringLiteral("Добрый день! Приеду в 15:30.")});
    const e2e::Field field = openLetter();
    const qint64 counted = quickReplies();

    ASSERT_TRUE(dictate());
    ASSERT_TRUE(until([&] { return card.isVisible(); }));
    ASSERT_EQ(service->requests().size(), 1);
    const QJsonObject input = sentInput(0);
    EXPECT_EQ(input.value("spoken_intent").toString(), QStringLiteral("что приеду в 16:00"));
    EXPECT_EQ(input.value("context_source").toString(), QStringLiteral("текст окна"));
    EXPECT_TRUE(sentBody(0).value("instructions").toString().contains(
        QStringLiteral("The user is answering the message they are looking at.")));
    EXPECT_TRUE(desk.logHas(QStringLiteral("Ответ на экран: намерение [18 симв.], reply, собираю контекст в ")));
    EXPECT_EQ(card.state().meta, appName(MAIL) + QStringLiteral(" · текст окна"));
    EXPECT_EQ(card.state().warning, WHOLE_WINDOW);
    EXPECT_FALSE(card.state().needsConfirmation);
    EXPECT_EQ(card.state().incoming, QStringLiteral("Добрый день! Приеду в 16:00."));
    EXPECT_EQ(quickReplies(), counted + 1);
    EXPECT_EQ(field->value, QString());
    // The dictation's other neighbours are not this test's: only screen reply's own stand-ins count.
    EXPECT_FALSE(desk.logHas(QStringLiteral("заглушка: screenReply")));
    EXPECT_FALSE(ScreenReplyCoordinator::shared().isGenerating());

    // A time the letter and the command never named asks to be checked.
    card.close();
    desk.focus(MAIL, field);
    ASSERT_TRUE(dictate());
    ASSERT_TRUE(until([&] { return card.isVisible(); }));
    EXPECT_EQ(card.state().warning, WHOLE_WINDOW + QStringLiteral(" Проверьте новые числа: 15:30."));
    EXPECT_TRUE(card.state().needsConfirmation);
    EXPECT_EQ(pastes(), 0);
}

TEST_F(ScreenReplyE2E, WithAutoInsertTheReplyIsPastedAndAPasswordManagerIsNeverRead) {
    ScreenReplyAutoInsertPolicy::setEnabled(true);
    answerWith({QStringLiteral("Добрый день! Приеду в 16:00.")});
    const e2e::Field field = openLetter();
    ASSERT_TRUE(dictate());
    ASSERT_TRUE(until([&] { return pastes() == 1; }));
    desk.wait(3);
    EXPECT_EQ(field->value, QStringLiteral("Добрый день! Приеду в 16:00."));
    EXPECT_TRUE(desk.logHas(QStringLiteral("Ответ на экран: вставляю сразу в поле — ")));
    EXPECT_FALSE(card.isVisible());

    openLetter(QStringLiteral("org.keepassxc.keepassxc"));
    ASSERT_TRUE(dictate());
    ASSERT_TRUE(until([&] { return card.isVisible(); }));
    EXPECT_TRUE(card.state().incoming.contains(appName(QStringLiteral("org.keepassxc.keepassxc"))));
    EXPECT_FALSE(card.state().showsSettings);
    EXPECT_TRUE(desk.logHas(QStringLiteral("менеджер паролей, лестница не запускается")));
    EXPECT_EQ(service->requests().size(), 1);
    EXPECT_EQ(pastes(), 1);
}

TEST_F(ScreenReplyE2E, TheAgentRouteWithoutItsProgramSaysSoAndReadsNothing) {
    answerWith({});
    test::ScopedEnv noProgram{"ONDRIX_CODEX_EXECUTABLE", std::nullopt};
    test::ScopedEnv noPath{"PATH", QByteArray("/nonexistent")};
    test::ScopedEnv noHome{"HOME", desk.env.root().toUtf8()};
    ScreenCommandRoutes::setCurrent(ScreenCommandRoute::personalCodex);
    openLetter();
    ASSERT_TRUE(dictate());
    ASSERT_TRUE(until([&] { return card.isVisible(); }));
    EXPECT_EQ(card.state().incoming, QStringLiteral("Codex не найден. Установите приложение Codex и попробуйте снова."));
    EXPECT_TRUE(card.state().showsSettings);
    EXPECT_FALSE(desk.logHas(QStringLiteral("Контекст экрана: ")));
    EXPECT_FALSE(desk.logHas(QStringLiteral("собираю контекст")));
    // The card's settings button leads to the route picker, showing the agent route.
    card.perform(CloudResultAction::settings);
    EXPECT_FALSE(card.isVisible());
    ASSERT_TRUE(QuickReplySettingsWindow::shared().isVisible());
    EXPECT_EQ(QuickReplySettingsWindow::shared().model().routeIndex, QuickReplySettingsModel::agentIndex);
    QuickReplySettingsWindow::shared().window()->close();
}

// The agent answers one reply at a time: a second command must not wait behind the first
// one's child until its deadline.
TEST_F(ScreenReplyE2E, ASecondCommandEndsTheFirstAgentChildAndGetsItsReply) {
    ScreenReplyAutoInsertPolicy::setEnabled(false);
    answerWith({});
    const QString home = desk.env.root() + QStringLiteral("/codex-home");
    QDir().mkpath(home);
    test::ScopedEnv program{"ONDRIX_CODEX_EXECUTABLE", test::toolPath("murmelo-agent-stand-in").toLocal8Bit()};
    test::ScopedEnv codexHome{"CODEX_HOME", home.toLocal8Bit()};
    ScreenCommandRoutes::setCurrent(ScreenCommandRoute::personalCodex);
    auto script = [&](const QJsonObject& s) { test::writeFile(home + "/script.json", QJsonDocument(s).toJson()); };
    auto startedChildren = [&] {
        QFile f(home + "/starts");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
    };
    auto turnStarted = [&] {
        QFile f(home + "/received.jsonl");
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("turn/start");
    };

    // The first child takes the turn and then says nothing more.
    script({{"silent", true}});
    const e2e::Field field = openLetter();
    ASSERT_TRUE(dictate());
    ASSERT_TRUE(until([&] { return startedChildren().size() == 1 && turnStarted(); }));
    const pid_t first = pid_t(startedChildren()[0].toLongLong());

    const QString message = QString::fromUtf8(QJsonDocument(QJsonObject{{"action_title", "Ответ на письмо"},
                                                                        {"reply", "Добрый день! Приеду в 16:00."},
                                                                        {"output_language", "ru"},
                                                                        {"needs_confirmation", false},
                                                                        {"warning", ""},
                                                                        {"actions", QJsonArray{}}})
                                                  .toJson(QJsonDocument::Compact));
    auto line = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };
    script({{"lines", QJsonArray{line({{"method", "item/completed"},
                                       {"params", QJsonObject{{"item", QJsonObject{{"type", "agentMessage"}, {"text", message}}}}}}),
                                  line({{"method", "turn/completed"},
                                       {"params", QJsonObject{{"turn", QJsonObject{{"status", "completed"}}}}}})}}});
    desk.focus(MAIL, field);
    ASSERT_TRUE(dictate());
    ASSERT_TRUE(until([&] { return card.isVisible(); }));
    EXPECT_EQ(card.state().incoming, QStringLiteral("Добрый день! Приеду в 16:00."));
    EXPECT_TRUE(test::waitGone(first));
    EXPECT_EQ(startedChildren().size(), 2);
    EXPECT_EQ(service->requests().size(), 0);
}

TEST_F(ScreenReplyE2E, TheMenuLineOpensTheReplySettings) {
    ASSERT_TRUE(desk.choose(QStringLiteral("openQuickReplySettings")));
    EXPECT_TRUE(QuickReplySettingsWindow::shared().isVisible());
    EXPECT_EQ(QuickReplySettingsWindow::shared().window()->windowTitle(), QStringLiteral("Ondrix - команды"));
    EXPECT_FALSE(desk.logHas(QStringLiteral("этой части в сборке ещё нет")));
    QuickReplySettingsWindow::shared().window()->close();
    EXPECT_FALSE(QuickReplySettingsWindow::shared().isVisible());
}

}  // namespace
