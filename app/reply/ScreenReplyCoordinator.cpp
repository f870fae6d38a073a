#include "reply/ScreenReplyCoordinator.h"

#include "ai/AIProvider.h"
#include "ai/QuickReplyCoordinator.h"
#include "base/Defaults.h"
#include "base/Graphemes.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "input/ClipboardPaste.h"
#include "reply/CodexAppServerClient.h"
#include "reply/CodexExecutable.h"
#include "reply/FocusedFieldProbe.h"
#include "reply/OpenAIQuickReplyClient.h"
#include "reply/QuickReplyPreviewController.h"
#include "reply/ReplyPersonalizationGuard.h"
#include "reply/ReplyProfiles.h"
#include "reply/ScreenReplyDeliveryDecision.h"
#include "reply/ScreenReplyMenuSection.h"
#include "ui/AppState.h"

#include <memory>

namespace murmelo {

// ---- window capture policy ----

bool ScreenReplyOCRPolicy::isEnabled() { return ScreenReplyMenuSection::screenReplyOCREnabled(); }

void ScreenReplyOCRPolicy::setEnabled(bool on) {
    Defaults::shared().set(key, on);
    logLine(QStringLiteral("Ответ на экран: OCR-ступень ") + (on ? QStringLiteral("включена") : QStringLiteral("выключена")));
}

// ---- route ----

QString rawValue(ScreenCommandRoute route) {
    return route == ScreenCommandRoute::personalCodex ? QStringLiteral("personal_codex") : QStringLiteral("current_cloud");
}

namespace ScreenCommandRoutes {

ScreenCommandRoute current() {
    return Defaults::shared().stringValue(defaultsKey) == rawValue(ScreenCommandRoute::personalCodex)
               ? ScreenCommandRoute::personalCodex
               : ScreenCommandRoute::currentCloud;
}

void setCurrent(ScreenCommandRoute route) { Defaults::shared().set(defaultsKey, rawValue(route)); }

const QList<ScreenCommandRoute>& allCases() {
    static const QList<ScreenCommandRoute> all = {ScreenCommandRoute::currentCloud, ScreenCommandRoute::personalCodex};
    return all;
}

bool isReady(ScreenCommandRoute route) {
    if (route == ScreenCommandRoute::personalCodex) return CodexExecutable::url().has_value();
    return AIProvider::isReady();
}

QString notReadyMessage(ScreenCommandRoute route) {
    if (route == ScreenCommandRoute::personalCodex)
        return CodexBridgeError{CodexBridgeError::Kind::executableNotFound, {}}.errorDescription();
    return AIProvider::notReadyMessage();
}

}  // namespace ScreenCommandRoutes

// ---- coordinator ----

namespace {

const QString SELECTION_STUCK = QStringLiteral("в поле выделен текст, и снять выделение не вышло — вставка заменила бы его");
QString noTarget() {
    return L(QStringLiteral("reply.noTarget"), QStringLiteral("Не понял, в каком приложении работать. Вернитесь в нужное окно и повторите."));
}

}  // namespace

ScreenReplyCoordinator::Ways ScreenReplyCoordinator::programWays() {
    Ways w;
    w.resolveContext = [](const ReplyTarget& target, bool allowOCR, auto completion) {
        ScreenContextResolver::resolve(target, allowOCR, std::move(completion));
    };
    w.cloud = [](const ScreenContext& context, const QString& intent, const ReplyProfile& profile, ReplyTaskKind kind,
                 std::function<void(ScreenReplyOutcome)> completion) -> std::function<void()> {
        const std::optional<CloudTask> task = OpenAIQuickReplyClient::shared().createReply(
            context.text, intent, quickReplyModel(), context.source, profile, kind, context.appName, {},
            [completion](const QuickReplyOutcome& outcome) {
                if (const auto* result = std::get_if<QuickReplyResult>(&outcome)) return completion(*result);
                completion(ScreenReplyFailure{std::get<QuickReplyError>(outcome).errorDescription(), true});
            });
        if (!task) return {};
        return [task = *task]() mutable { task.cancel(); };
    };
    w.agent = [](const ScreenContext& context, const QString& intent, const ReplyProfile& profile, ReplyTaskKind kind,
                 std::function<void(ScreenReplyOutcome)> completion) -> std::function<void()> {
        const std::shared_ptr<CodexAppServerTask> task = CodexAppServerClient::shared().createReply(
            context.text, intent, context.source, profile, kind, [completion](const CodexReplyResult& result) {
                if (const auto* reply = std::get_if<QuickReplyResult>(&result)) return completion(*reply);
                if (std::holds_alternative<CodexCancellation>(result)) return completion(std::nullopt);
                // The bridge's own failures point at the agent setup; a failure of our side does not.
                completion(ScreenReplyFailure{codexFailureMessage(result), std::holds_alternative<CodexBridgeError>(result)});
            });
        if (!task) return {};
        return [task] { task->cancel(); };
    };
    w.deliver = [](const QuickReplyResult& result, const ScreenContext& context) {
        deliver(result, context.targetPID, context.label());
    };
    w.showError = [](const QString& message, bool offerSettings, const QString& title) {
        QuickReplyPreviewController::shared().showError(message, offerSettings, title);
    };
    return w;
}

ScreenReplyCoordinator& ScreenReplyCoordinator::shared() {
    static ScreenReplyCoordinator coordinator(programWays());
    return coordinator;
}

ScreenReplyCoordinator::ScreenReplyCoordinator(Ways ways) : ways_(std::move(ways)) {}

void ScreenReplyCoordinator::fail(const QString& message, bool offerSettings) {
    ways_.showError(message, offerSettings, L(QStringLiteral("reply.error.title"), QStringLiteral("Ответ не получился")));
    AppState::shared().transcribeFailed();
}

void ScreenReplyCoordinator::start(const ReplyCommand& command, const std::optional<ReplyTarget>& target) {
    const QString intent = firstGraphemes(command.intent.trimmed(), maxIntentLength);
    if (intent.isEmpty()) return;
    if (!target) return fail(noTarget(), false);
    if (!target->isAlive()) {
        logLine(QStringLiteral("Ответ на экран: приложение ") + target->appName +
                QStringLiteral(" закрылось, пока шло распознавание"));
        return fail(L(QStringLiteral("reply.targetClosed"), QStringLiteral("%1$@ закрыто — вставлять некуда."), {target->appName}),
                    false);
    }
    const ScreenCommandRoute route = ScreenCommandRoutes::current();
    if (!ScreenCommandRoutes::isReady(route)) return fail(ScreenCommandRoutes::notReadyMessage(route), true);

    const QUuid generation = QUuid::createUuid();
    generation_ = generation;
    // The agent answers one reply at a time: a request left running would hold this one
    // behind it until its own deadline.
    if (std::function<void()> previous = std::exchange(cancelActiveTask_, {})) previous();
    isGenerating_ = true;
    AppState::shared().generatingQuickReply();
    logLine(QStringLiteral("Ответ на экран: намерение [") + QString::number(graphemeCount(intent)) +
            QStringLiteral(" симв.], ") + rawValue(command.kind) + QStringLiteral(", собираю контекст в ") +
            target->appName);

    std::weak_ptr<int> alive = life_;
    ways_.resolveContext(*target, ScreenReplyOCRPolicy::isEnabled(),
                         [this, alive, generation, intent, kind = command.kind, route](ScreenContextResolver::Result result) {
                             if (alive.expired()) return;
                             contextResolved(generation, intent, kind, route, result);
                         });
}

void ScreenReplyCoordinator::contextResolved(const QUuid& generation, const QString& intent, ReplyTaskKind kind,
                                             ScreenCommandRoute route, const ScreenContextResolver::Result& result) {
    if (generation != generation_) return;
    if (const auto* error = std::get_if<ScreenContextError>(&result)) {
        isGenerating_ = false;
        logLine(QStringLiteral("Ответ на экран: контекст не собран — ") + error->description());
        return fail(error->description(), false);
    }
    generate(std::get<ScreenContext>(result), intent, kind, route, generation);
}

void ScreenReplyCoordinator::generate(const ScreenContext& context, const QString& intent, ReplyTaskKind kind,
                                      ScreenCommandRoute route, const QUuid& generation) {
    const ReplyProfile profile = ReplyProfiles::resolve(context.bundleID, context.category);
    logLine(QStringLiteral("Ответ на экран: профиль ") + context.appName + QStringLiteral(" — ") +
            rawValue(profile.medium) + QLatin1Char('/') + rawValue(profile.tone) + QLatin1Char('/') +
            rawValue(profile.length) +
            (ReplyProfiles::hasOwnProfile(context.bundleID) ? QStringLiteral(" (свой)") : QStringLiteral(" (от категории)")));
    std::weak_ptr<int> alive = life_;
    auto completion = [this, alive, generation, context, profile, intent, kind, route](ScreenReplyOutcome outcome) {
        if (alive.expired()) return;
        generated(generation, context, profile, intent, kind, route, outcome);
    };
    const Ways::Generate& client = route == ScreenCommandRoute::personalCodex ? ways_.agent : ways_.cloud;
    std::function<void()> cancelTask = client(context, intent, profile, kind, completion);
    // A client that completed at once has nothing left to cancel.
    if (generation == generation_ && isGenerating_) cancelActiveTask_ = cancelTask ? cancelTask : [] {};
}

void ScreenReplyCoordinator::generated(const QUuid& generation, const ScreenContext& context,
                                       const ReplyProfile& profile, const QString& intent, ReplyTaskKind kind,
                                       ScreenCommandRoute route, const ScreenReplyOutcome& outcome) {
    const bool agentRoute = route == ScreenCommandRoute::personalCodex;
    if (generation != generation_ || !outcome) return;
    cancelActiveTask_ = {};
    isGenerating_ = false;
    if (const auto* failure = std::get_if<ScreenReplyFailure>(&*outcome)) {
        AppState::shared().transcribeFailed();
        // No cloud was asked on the agent's route.
        const QString title = agentRoute ? L(QStringLiteral("reply.error.title.agent"), QStringLiteral("Codex не выполнил просьбу"))
                                         : QString();
        ways_.showError(failure->message, failure->offerSettings, title);
        return;
    }
    const QuickReplyResult& raw = std::get<QuickReplyResult>(*outcome);
    const QuickReplyResult guarded = ReplyPersonalizationGuard::apply(raw, context.source, kind, profile.signature);
    if (guarded.reply != raw.reply) logLine(QStringLiteral("Ответ на экран: локально убрано неподтверждённое имя"));
    const QuickReplyResult finished = withLocalWarnings(guarded, context, intent, kind);
    AppState::shared().succeeded(true);
    ways_.deliver(finished, context);
}

void ScreenReplyCoordinator::cancel() {
    generation_ = QUuid::createUuid();
    if (std::function<void()> active = std::exchange(cancelActiveTask_, {})) active();
    isGenerating_ = false;
}

QuickReplyResult ScreenReplyCoordinator::withLocalWarnings(const QuickReplyResult& result, const ScreenContext& context,
                                                           const QString& intent, ReplyTaskKind kind) {
    QStringList warnings;
    const QString modelWarning = result.warning.trimmed();
    const bool modelAsked = result.needsConfirmation;
    if (!modelWarning.isEmpty()) warnings << modelWarning;
    else if (modelAsked) warnings << L(QStringLiteral("reply.warning.check"), QStringLiteral("Проверьте отмеченные моделью сведения перед вставкой."));

    const bool compose = kind == ReplyTaskKind::compose;
    if (context.source == ScreenContextSource::axWindow && kind == ReplyTaskKind::translate)
        warnings << L(QStringLiteral("reply.warning.translateWindow"),
                       QStringLiteral("Ничего не было выделено — взят весь текст окна. Проверьте, то ли переведено."));
    else if (context.source == ScreenContextSource::axWindow && (kind == ReplyTaskKind::reply || kind == ReplyTaskKind::automatic))
        warnings << L(QStringLiteral("reply.warning.window"),
                       QStringLiteral("Контекст взят из всего окна, а не из выделения — проверьте, на то ли отвечаем."));
    else if (context.source == ScreenContextSource::ocr && !compose)
        warnings << L(QStringLiteral("reply.warning.capture"),
                      QStringLiteral("Снимок окна видит только то, что на экране — прокрученное за кадром не учтено. "
                                     "Проверьте имена и числа."));

    if (context.wasTruncated && !compose)
        warnings << (context.category == QuickActionAppCategory::chat
                         ? L(QStringLiteral("reply.warning.chatCut"), QStringLiteral("Переписка длиннее потолка — взяты последние сообщения."))
                         : L(QStringLiteral("reply.warning.textCut"),
                             QStringLiteral("Текста больше потолка — взяты начало и конец, середина пропущена.")));
    if (context.redactedSecrets >= 1)
        warnings << L(QStringLiteral("reply.warning.redacted"), QStringLiteral("Скрыто похожего на ключи/пароли: %1$@."),
                      {QString::number(context.redactedSecrets)});
    const QStringList numbers =
        QuickReplyCoordinator::unsupportedNumbers(result.reply, context.text + QLatin1Char(' ') + intent);
    if (!numbers.isEmpty())
        warnings << L(QStringLiteral("reply.warning.numbers"), QStringLiteral("Проверьте новые числа: %1$@."),
                      {numbers.join(QStringLiteral(", "))});

    QuickReplyResult out;
    out.actionTitle = result.actionTitle;
    out.reply = result.reply.trimmed();
    out.outputLanguage = result.outputLanguage;
    out.actions = result.actions;
    out.warning = warnings.join(QLatin1Char(' '));
    out.needsConfirmation = modelAsked || !numbers.isEmpty() ||
                            (!compose && (context.wasTruncated || context.source == ScreenContextSource::ocr));
    return out;
}

void ScreenReplyCoordinator::deliver(const QuickReplyResult& result, qint32 targetPID,
                                     const std::optional<QString>& contextLabel) {
    const bool enabled = ScreenReplyAutoInsertPolicy::isEnabled();
    const FocusedFieldSnapshot focus = enabled ? FocusedFieldProbe::snapshot(targetPID) : FocusedFieldSnapshot::unknown();
    const bool empty = result.reply.trimmed().isEmpty();
    const ScreenReplyDelivery delivery =
        ScreenReplyDeliveryDecision::decide(enabled, targetPID, focus, result.needsConfirmation, empty);
    QString reason = ScreenReplyDeliveryDecision::reason(enabled, targetPID, focus, result.needsConfirmation, empty);
    if (delivery == ScreenReplyDelivery::insertIntoField) {
        // The selected text is the user's (most often the message answered): the reply goes
        // after it, never over it.
        FocusedFieldProbe::InsertionPoint around;
        const auto collapse = FocusedFieldProbe::collapseSelectionToEnd(targetPID, &around);
        if (collapse != FocusedFieldProbe::SelectionCollapse::stuck) {
            if (collapse == FocusedFieldProbe::SelectionCollapse::collapsed)
                logLine(QStringLiteral("Ответ на экран: выделение оставлено, ответ встанет после него"));
            logLine(QStringLiteral("Ответ на экран: ") + reason + QStringLiteral(" — ") + priv(result.reply));
            pasteViaClipboard(FocusedFieldProbe::fitToField(around, FocusedFieldProbe::replyAfter(around, result.reply)),
                              TextWriteOrigin::screenReply);
            return;
        }
        reason = SELECTION_STUCK;
    }
    logLine(QStringLiteral("Ответ на экран: предпросмотр — ") + reason);
    if (reason != SELECTION_STUCK) return QuickReplyPreviewController::shared().showResult(result, targetPID, contextLabel);
    QuickReplyResult shown = result;
    const QString why = L(QStringLiteral("reply.warning.selectionStuck"),
                          QStringLiteral("В поле выделен текст, и снять выделение не вышло: сам не вставляю, чтобы не стереть его."));
    shown.warning = shown.warning.isEmpty() ? why : shown.warning + QLatin1Char(' ') + why;
    QuickReplyPreviewController::shared().showResult(shown, targetPID, contextLabel);
}

}  // namespace murmelo
