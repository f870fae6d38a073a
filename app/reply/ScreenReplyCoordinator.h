#pragma once
#include "ai/QuickReplyResult.h"
#include "dictation/DictationNeighbours.h"
#include "reply/ReplyProfile.h"
#include "reply/ScreenContext.h"
#include "reply/ScreenContextResolver.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace murmelo {

// Whether the context ladder may capture the target's window. The status menu's switch is the
// one reader of the stored value.
namespace ScreenReplyOCRPolicy {
inline const QString key = QStringLiteral("screenReply.ocrEnabled");
bool isEnabled();
void setEnabled(bool on);
}  // namespace ScreenReplyOCRPolicy

// Which reasoning route answers a spoken command.
enum class ScreenCommandRoute { currentCloud, personalCodex };
QString rawValue(ScreenCommandRoute route);

namespace ScreenCommandRoutes {
inline const QString defaultsKey = QStringLiteral("screenReply.reasoningRoute");
// "personal_codex" is the agent; a missing key or any other text is the cloud.
ScreenCommandRoute current();
void setCurrent(ScreenCommandRoute route);
const QList<ScreenCommandRoute>& allCases();
// The cloud: the provider can build a request; the agent: its program can be found.
bool isReady(ScreenCommandRoute route);
QString notReadyMessage(ScreenCommandRoute route);
}  // namespace ScreenCommandRoutes

// Why a route produced no reply, in the words the user reads, and whether the card offers the
// reply settings.
struct ScreenReplyFailure {
    QString message;
    bool offerSettings = false;
    bool operator==(const ScreenReplyFailure&) const = default;
};
// None: the route was cancelled and reports nothing.
using ScreenReplyOutcome = std::optional<std::variant<QuickReplyResult, ScreenReplyFailure>>;

// The screen reply's flow from a spoken command to a delivered reply. One reply is in flight
// at a time: a newer command or a cancel makes every late result of an older one vanish.
// Main thread only.
class ScreenReplyCoordinator {
public:
    // What the flow reaches outside itself: the context ladder, the two routes, and the two
    // ends (delivery and the error card). The program's are the real ones; tests give fakes.
    struct Ways {
        std::function<void(const ReplyTarget& target, bool allowOCR,
                           std::function<void(ScreenContextResolver::Result)> completion)>
            resolveContext;
        // Asks for one reply; the completion runs once on the main thread, possibly before
        // this returns. Gives back how to cancel the request (none when there is nothing to
        // cancel).
        using Generate = std::function<std::function<void()>(
            const ScreenContext& context, const QString& intent, const ReplyProfile& profile, ReplyTaskKind kind,
            std::function<void(ScreenReplyOutcome)> completion)>;
        Generate cloud;
        Generate agent;
        std::function<void(const QuickReplyResult& result, const ScreenContext& context)> deliver;
        // The title names who failed: empty for the cloud, the agent's or the reply's own.
        std::function<void(const QString& message, bool offerSettings, const QString& title)> showError;
    };
    static Ways programWays();

    static constexpr int maxIntentLength = 3000;

    static ScreenReplyCoordinator& shared();
    explicit ScreenReplyCoordinator(Ways ways);

    void start(const ReplyCommand& command, const std::optional<ReplyTarget>& target);
    // Ends the reply in flight; leaves the application state and the card to the caller.
    void cancel();
    bool isGenerating() const { return isGenerating_; }

    // Hands a finished reply on: typed straight into the focused field when the user wants
    // that and the field is verifiably an ordinary one of the target, else shown in the
    // preview card. The reason is logged either way.
    static void deliver(const QuickReplyResult& result, qint32 targetPID, const std::optional<QString>& contextLabel);

    // The reply trimmed, with the warnings the context and the reply call for, and whether
    // the user must check it before it goes anywhere.
    static QuickReplyResult withLocalWarnings(const QuickReplyResult& result, const ScreenContext& context,
                                              const QString& intent, ReplyTaskKind kind);

private:
    void contextResolved(const QUuid& generation, const QString& intent, ReplyTaskKind kind, ScreenCommandRoute route,
                         const ScreenContextResolver::Result& result);
    void generate(const ScreenContext& context, const QString& intent, ReplyTaskKind kind, ScreenCommandRoute route,
                  const QUuid& generation);
    void generated(const QUuid& generation, const ScreenContext& context, const ReplyProfile& profile,
                   const QString& intent, ReplyTaskKind kind, ScreenCommandRoute route, const ScreenReplyOutcome& outcome);
    // A failure before any route was asked.
    void fail(const QString& message, bool offerSettings);

    Ways ways_;
    QUuid generation_ = QUuid::createUuid();
    std::function<void()> cancelActiveTask_;
    bool isGenerating_ = false;
    // Completions that outlive their coordinator (a test's) find it gone.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace murmelo
