#include "reply/ScreenReplyCoordinator.h"

#include "ScopedEnv.h"
#include "ai/AIProvider.h"
#include "ai/AiKeyFixture.h"
#include "base/Graphemes.h"
#include "reply/CodexAppServerClient.h"
#include "sim/SimDesktop.h"
#include "ui/AppState.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace murmelo;
using test::ScopedEnv;

namespace {

const QString MAIL = QStringLiteral("org.example.mail");

// The coordinator over recorded stand-ins of the context ladder, the two routes and the two
// ends; each request waits until the test answers it.
class Coordinator : public test::AiKeyFixture {
protected:
    struct Resolve {
        ReplyTarget target;
        bool allowOCR = false;
        std::function<void(ScreenContextResolver::Result)> done;
    };
    struct Ask {
        ScreenCommandRoute route;
        QString intent;
        ReplyTaskKind kind;
        std::function<void(ScreenReplyOutcome)> done;
        int cancels = 0;
    };

    sim::SimDesktop desktop;
    ScopedService<Workspace> workspaceScope{static_cast<Workspace&>(desktop)};
    ScopedEnv noAgentOnPath{"PATH", QByteArray("/nonexistent")};
    ScopedEnv agentProgram{"ONDRIX_CODEX_EXECUTABLE", std::nullopt};

    std::vector<Resolve> resolves;
    std::vector<std::shared_ptr<Ask>> asks;
    std::vector<std::pair<QuickReplyResult, ScreenContext>> delivered;
    std::vector<ScreenReplyFailure> errors;
    QStringList errorTitles;
    std::unique_ptr<ScreenReplyCoordinator> coordinator;
    ReplyTarget target;

    void SetUp() override {
        AiKeyFixture::SetUp();
        storePersonal(QStringLiteral("sk-test-key-0123456789"));
        auto& app = desktop.addApp(MAIL, QStringLiteral("Mail"));
        target = {qint32(app.identity.pid), MAIL, QStringLiteral("Mail")};
        coordinator = std::make_unique<ScreenReplyCoordinator>(ways());
        AppState::shared().ensureStatusItem();
    }

    ScreenReplyCoordinator::Ways ways() {
        ScreenReplyCoordinator::Ways w;
        w.resolveContext = [this](const ReplyTarget& t, bool allowOCR, auto done) { resolves.push_back({t, allowOCR, done}); };
        auto asking = [this](ScreenCommandRoute route) {
            return [this, route](const ScreenContext&, const QString& intent, const ReplyProfile&, ReplyTaskKind kind,
                                 std::function<void(ScreenReplyOutcome)> done) -> std::function<void()> {
                auto ask = std::make_shared<Ask>(Ask{route, intent, kind, done});
                asks.push_back(ask);
                return [ask] { ++ask->cancels; };
            };
        };
        w.cloud = asking(ScreenCommandRoute::currentCloud);
        w.agent = asking(ScreenCommandRoute::personalCodex);
        w.deliver = [this](const QuickReplyResult& r, const ScreenContext& c) { delivered.push_back({r, c}); };
        w.showError = [this](const QString& message, bool offer, const QString& title) {
            errors.push_back({message, offer});
            errorTitles << title;
        };
        return w;
    }

    // An agent program that can be found.
    void installAgent() {
        const QString path = env.root() + QStringLiteral("/codex");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("ONDRIX_CODEX_EXECUTABLE", path.toUtf8());
    }

    ScreenContext windowText(const QString& text = QStringLiteral("Приходи завтра к 10, обсудим договор.")) const {
        return ScreenContext{text, ScreenContextSource::axWindow, QStringLiteral("Mail"), MAIL,
                             QuickActionAppCategory::mail, target.pid};
    }
    static QuickReplyResult reply(const QString& text = QStringLiteral("Буду завтра в 10.")) {
        QuickReplyResult r;
        r.actionTitle = QStringLiteral("Ответ");
        r.reply = text;
        return r;
    }
    void say(const QString& intent, ReplyTaskKind kind = ReplyTaskKind::reply) {
        coordinator->start(ReplyCommand{kind, intent}, target);
    }
    OrbIconMode icon() const { return AppState::shared().item->mode(); }
};

TEST_F(Coordinator, ACommandThatCannotStartShowsWhyAndLeavesAReplyInFlightAlone) {
    // A reply already under way must survive every refused command.
    say(QStringLiteral("ответь, что приеду"));
    ASSERT_EQ(resolves.size(), 1u);
    ASSERT_TRUE(coordinator->isGenerating());

    struct Row {
        const char* name;
        std::function<void()> before;
        std::optional<ReplyTarget> target;
        QString message;
        bool offer;
    };
    const ReplyTarget gone{4242, QStringLiteral("org.example.gone"), QStringLiteral("Telegram")};
    const Row rows[] = {
        {"no target", [] {}, std::nullopt,
         QStringLiteral("Не понял, в каком приложении работать. Вернитесь в нужное окно и повторите."), false},
        {"target gone", [] {}, gone, QStringLiteral("Telegram закрыто — вставлять некуда."), false},
        {"cloud without a key", [this] { keys.remove("com.local.murmelo.openai", "api-key"); OpenAIKeychain::shared().reloadForTesting(); },
         target, AIProvider::notReadyMessage(), true},
        {"agent not installed", [] { ScreenCommandRoutes::setCurrent(ScreenCommandRoute::personalCodex); }, target,
         QStringLiteral("Codex не найден. Установите приложение Codex и попробуйте снова."), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.before();
        errors.clear();
        coordinator->start(ReplyCommand{ReplyTaskKind::reply, QStringLiteral("что приеду")}, r.target);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], (ScreenReplyFailure{r.message, r.offer}));
        EXPECT_EQ(icon(), OrbIconMode::solid(OrbColors::orange()));
        EXPECT_EQ(resolves.size(), 1u);  // nothing was read
    }
    EXPECT_TRUE(env.logContains(QStringLiteral("Ответ на экран: приложение Telegram закрылось, пока шло распознавание")));

    // The first reply's context still counts.
    EXPECT_TRUE(coordinator->isGenerating());
    resolves[0].done(windowText());
    EXPECT_EQ(asks.size(), 1u);

    // Whitespace alone does nothing at all.
    const qint64 generation = AppState::shared().generation();
    const QStringList lines = env.logLines();
    errors.clear();
    coordinator->start(ReplyCommand{ReplyTaskKind::reply, QStringLiteral(" \n\t ")}, std::nullopt);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(AppState::shared().generation(), generation);
    EXPECT_EQ(env.logLines(), lines);
}

TEST_F(Coordinator, AReplyGoesFromContextThroughItsRouteToDelivery) {
    ScreenReplyOCRPolicy::setEnabled(true);
    say(QStringLiteral("  ") + QString(3500, QLatin1Char('x')) + QStringLiteral("\n"));
    EXPECT_TRUE(env.logContains(QStringLiteral("Ответ на экран: намерение [3000 симв.], reply, собираю контекст в Mail")));
    EXPECT_TRUE(env.logContains(QStringLiteral("Ответ на экран: OCR-ступень включена")));
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0].target, target);
    EXPECT_TRUE(resolves[0].allowOCR);
    EXPECT_EQ(icon(), OrbIconMode::solid(OrbColors::purple()));

    // The route is the one chosen when the command started.
    ScreenCommandRoutes::setCurrent(ScreenCommandRoute::personalCodex);
    resolves[0].done(windowText());
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0]->route, ScreenCommandRoute::currentCloud);
    EXPECT_EQ(asks[0]->intent, QString(3000, QLatin1Char('x')));
    EXPECT_TRUE(env.logContains(QStringLiteral("Ответ на экран: профиль Mail — letter/")));
    EXPECT_TRUE(env.logContains(QStringLiteral(" (от категории)")));
    EXPECT_TRUE(coordinator->isGenerating());

    asks[0]->done(reply(QStringLiteral("  Буду завтра в 10.\n")));
    EXPECT_FALSE(coordinator->isGenerating());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first.reply, QStringLiteral("Буду завтра в 10."));
    EXPECT_EQ(delivered[0].first.warning,
              QStringLiteral("Контекст взят из всего окна, а не из выделения — проверьте, на то ли отвечаем."));
    EXPECT_FALSE(delivered[0].first.needsConfirmation);
    EXPECT_EQ(delivered[0].second, windowText());
    EXPECT_EQ(icon(), OrbIconMode::templated());
    EXPECT_TRUE(errors.empty());
}

TEST_F(Coordinator, EachFailureOfTheContextOrTheRouteEndsTheReplyOnTheCard) {
    struct Row {
        const char* name;
        std::optional<ScreenReplyFailure> routeFailure;  // none: the context fails
        ScreenReplyFailure shown;
        bool agent;
        QString title;  // empty: the cloud's own
    };
    const ScreenContextError nothing{ScreenContextError::nothingFound, QStringLiteral("пусто")};
    const Row rows[] = {
        {"context", std::nullopt, {nothing.description(), false}, false, QStringLiteral("Ответ не получился")},
        {"route with settings", ScreenReplyFailure{QStringLiteral("нет ключа"), true}, {QStringLiteral("нет ключа"), true},
         false, QString()},
        {"route without settings", ScreenReplyFailure{QStringLiteral("папка"), false}, {QStringLiteral("папка"), false},
         false, QString()},
        // The agent's time-out is not the cloud's failure.
        {"agent", ScreenReplyFailure{QStringLiteral("не ответил за 55 с"), true}, {QStringLiteral("не ответил за 55 с"), true},
         true, QStringLiteral("Codex не выполнил просьбу")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.agent) installAgent();
        ScreenCommandRoutes::setCurrent(r.agent ? ScreenCommandRoute::personalCodex : ScreenCommandRoute::currentCloud);
        resolves.clear();
        asks.clear();
        errors.clear();
        errorTitles.clear();
        say(QStringLiteral("что приеду"));
        if (!r.routeFailure) {
            resolves.back().done(nothing);
            EXPECT_TRUE(env.logContains(QStringLiteral("Ответ на экран: контекст не собран — ") + nothing.description()));
            EXPECT_TRUE(asks.empty());
        } else {
            resolves.back().done(windowText());
            ASSERT_EQ(asks.size(), 1u);
            asks.back()->done(*r.routeFailure);
        }
        EXPECT_FALSE(coordinator->isGenerating());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], r.shown);
        EXPECT_EQ(errorTitles.value(0), r.title);
        EXPECT_EQ(icon(), OrbIconMode::solid(OrbColors::orange()));
        EXPECT_TRUE(delivered.empty());
    }
}

// Only the newest command's reply reaches the user; everything older is dropped silently.
TEST_F(Coordinator, ANewerCommandOrACancelMakesOlderResultsVanish) {
    installAgent();
    ScreenCommandRoutes::setCurrent(ScreenCommandRoute::personalCodex);

    say(QStringLiteral("первое"));
    resolves[0].done(windowText());
    ASSERT_EQ(asks.size(), 1u);
    // The agent answers one reply at a time: the newer command ends the older request at once
    // instead of queueing behind it until its deadline.
    say(QStringLiteral("второе"));
    EXPECT_EQ(asks[0]->cancels, 1);
    say(QStringLiteral("третье"));
    EXPECT_EQ(asks[0]->cancels, 1);  // called once, then forgotten
    resolves[1].done(windowText());  // the second's context comes after the third began
    EXPECT_EQ(asks.size(), 1u);
    asks[0]->done(reply(QStringLiteral("старый ответ")));
    asks[0]->done(ScreenReplyFailure{QStringLiteral("старая ошибка"), true});
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(coordinator->isGenerating());

    resolves[2].done(windowText());
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[1]->intent, QStringLiteral("третье"));
    // A cancelled route reports nothing.
    asks[1]->done(std::nullopt);
    EXPECT_TRUE(coordinator->isGenerating());
    asks[1]->done(reply());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first.reply, QStringLiteral("Буду завтра в 10."));

    // A cancel at a new command-key take or at quit: the request is ended and its answer
    // dropped, with the state left to the caller.
    say(QStringLiteral("четвёртое"));
    resolves[3].done(windowText());
    const qint64 generation = AppState::shared().generation();
    coordinator->cancel();
    EXPECT_EQ(asks[2]->cancels, 1);
    EXPECT_FALSE(coordinator->isGenerating());
    asks[2]->done(reply());
    coordinator->cancel();
    EXPECT_EQ(asks[2]->cancels, 1);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(AppState::shared().generation(), generation);

    // A context still being gathered is dropped as well.
    say(QStringLiteral("пятое"));
    coordinator->cancel();
    resolves[4].done(windowText());
    EXPECT_EQ(asks.size(), 3u);
    EXPECT_TRUE(errors.empty());
}

// The program's agent way, when the program vanished after the route check: the bridge
// answers at once, before there is a task to keep, and the card offers the settings.
TEST_F(Coordinator, AnAgentThatVanishedAfterTheCheckFailsAtOnceWithTheSettingsOffer) {
    installAgent();
    ScreenCommandRoutes::setCurrent(ScreenCommandRoute::personalCodex);
    ScreenReplyCoordinator::Ways w = ways();
    w.agent = ScreenReplyCoordinator::programWays().agent;
    coordinator = std::make_unique<ScreenReplyCoordinator>(w);
    say(QStringLiteral("что приеду"));
    qunsetenv("ONDRIX_CODEX_EXECUTABLE");
    resolves[0].done(windowText());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (ScreenReplyFailure{QStringLiteral("Codex не найден. Установите приложение Codex и попробуйте снова."), true}));
    EXPECT_FALSE(coordinator->isGenerating());
    // Nothing is left to cancel: a later command does not call into a finished reply.
    coordinator->cancel();
    EXPECT_EQ(errors.size(), 1u);
}

TEST(ScreenReplyWarnings, TheWarningsAndTheConfirmationFollowTheContextAndTheReply) {
    struct Row {
        const char* name;
        ScreenContextSource source;
        ReplyTaskKind kind;
        bool cut;
        QuickActionAppCategory category;
        int secrets;
        QString modelWarning;
        bool modelAsks;
        QString reply;
        QString warning;
        bool confirm;
    };
    const auto W = ScreenContextSource::axWindow;
    const auto S = ScreenContextSource::axSelection;
    const auto O = ScreenContextSource::ocr;
    const auto gen = QuickActionAppCategory::generic;
    const auto chat = QuickActionAppCategory::chat;
    const QString plain = QStringLiteral("Буду в 10.");
    const Row rows[] = {
        {"selection, nothing to say", S, ReplyTaskKind::reply, false, gen, 0, {}, false, plain, {}, false},
        {"whole window, reply", W, ReplyTaskKind::reply, false, gen, 0, {}, false, plain,
         QStringLiteral("Контекст взят из всего окна, а не из выделения — проверьте, на то ли отвечаем."), false},
        {"whole window, auto", W, ReplyTaskKind::automatic, false, gen, 0, {}, false, plain,
         QStringLiteral("Контекст взят из всего окна, а не из выделения — проверьте, на то ли отвечаем."), false},
        {"whole window, translate", W, ReplyTaskKind::translate, false, gen, 0, {}, false, plain,
         QStringLiteral("Ничего не было выделено — взят весь текст окна. Проверьте, то ли переведено."), false},
        {"capture asks", O, ReplyTaskKind::reply, false, gen, 0, {}, false, plain,
         QStringLiteral("Снимок окна видит только то, что на экране — прокрученное за кадром не учтено. Проверьте имена и числа."),
         true},
        {"compose over a cut capture", O, ReplyTaskKind::compose, true, gen, 0, {}, false, plain, {}, false},
        {"cut chat", S, ReplyTaskKind::reply, true, chat, 0, {}, false, plain,
         QStringLiteral("Переписка длиннее потолка — взяты последние сообщения."), true},
        {"cut text", S, ReplyTaskKind::reply, true, gen, 0, {}, false, plain,
         QStringLiteral("Текста больше потолка — взяты начало и конец, середина пропущена."), true},
        {"secrets do not ask", S, ReplyTaskKind::reply, false, gen, 3, {}, false, plain,
         QStringLiteral("Скрыто похожего на ключи/пароли: 3."), false},
        {"new numbers ask", S, ReplyTaskKind::reply, false, gen, 0, {}, false, QStringLiteral("Давай в 15:30."),
         QStringLiteral("Проверьте новые числа: 15:30."), true},
        {"model asks without words", S, ReplyTaskKind::reply, false, gen, 0, QStringLiteral("  \n"), true, plain,
         QStringLiteral("Проверьте отмеченные моделью сведения перед вставкой."), true},
        {"everything in order", W, ReplyTaskKind::reply, true, gen, 2, QStringLiteral(" Дата неточна. "), false,
         QStringLiteral("Давай в 15:30."),
         QStringLiteral("Дата неточна. Контекст взят из всего окна, а не из выделения — проверьте, на то ли отвечаем. "
                        "Текста больше потолка — взяты начало и конец, середина пропущена. "
                        "Скрыто похожего на ключи/пароли: 2. Проверьте новые числа: 15:30."),
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScreenContext context{QStringLiteral("Встреча в 10 у входа."), r.source, QStringLiteral("Mail"), MAIL, r.category,
                              7, r.cut, r.secrets};
        QuickReplyResult result;
        result.actionTitle = QStringLiteral("Ответ");
        result.reply = QStringLiteral("\n") + r.reply + QStringLiteral("  ");
        result.outputLanguage = QStringLiteral("ru");
        result.warning = r.modelWarning;
        result.needsConfirmation = r.modelAsks;
        result.actions = {CodexActionProposal{}};
        // The intent is a source too: a number the user said is no surprise.
        const QuickReplyResult out =
            ScreenReplyCoordinator::withLocalWarnings(result, context, QStringLiteral("что буду в 10"), r.kind);
        EXPECT_EQ(out.warning, r.warning);
        EXPECT_EQ(out.needsConfirmation, r.confirm);
        EXPECT_EQ(out.reply, r.reply);
        EXPECT_EQ(out.actionTitle, result.actionTitle);
        EXPECT_EQ(out.outputLanguage, result.outputLanguage);
        EXPECT_EQ(out.actions, result.actions);
    }
}

}  // namespace
