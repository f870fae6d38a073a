#include "reply/ReplySeam.h"

#include "dictation/DictationNeighbours.h"
#include "reply/QuickReplyPreviewController.h"
#include "ai/QuickReplySettingsLink.h"
#include "reply/QuickReplySettingsWindow.h"
#include "reply/ReplyTrigger.h"
#include "reply/ScreenContextProbe.h"
#include "reply/ScreenReplyCoordinator.h"
#include "reply/WindowOCR.h"

namespace murmelo {

ReplySeam::ReplySeam() {
    bindDictationNeighbours = [] {
        DictationNeighbours& n = DictationNeighbours::shared();
        n.replyTargetCurrent = [] { return ReplyTarget::current(); };
        n.replyTriggerByKey = [](const QString& text) { return ReplyTrigger::byKey(text); };
        n.replyTriggerDetect = [](const QString& text, const std::optional<QString>& app) {
            return ReplyTrigger::detect(text, app);
        };
        n.screenReplyStart = [](const ReplyCommand& command, const std::optional<ReplyTarget>& target) {
            ScreenReplyCoordinator::shared().start(command, target);
        };
        n.screenReplyIsGenerating = [] { return ScreenReplyCoordinator::shared().isGenerating(); };
        // A kept command-key take ends the reply before it and closes its card.
        n.screenReplyCancel = [] { ScreenReplyCoordinator::shared().cancel(); };
        n.quickReplyPreviewCancel = [] { QuickReplyPreviewController::shared().cancel(); };
        // The card's and the bar's settings buttons open the reply settings.
        QuickReplySettingsLink::setOpener([] { QuickReplySettingsWindow::shared().show(); });
    };
    screenReplyCancel = [] { ScreenReplyCoordinator::shared().cancel(); };
    quickReplyPreviewCancel = [] { QuickReplyPreviewController::shared().cancel(); };
    screenContextProbeRun = [] { ScreenContextProbe::run(); };
    // The answer comes on the recognition worker, or at once on this thread when the capture
    // is refused: the one-shot mode waits on the main thread for it.
    windowOCRRecognizeText = [](qint64 pid, const QStringList& titles, auto completion) {
        WindowOCR::recognizeText(qint32(pid), titles,
                                 [completion](std::optional<QString> text, std::optional<WindowOCR::Failure> failure) {
                                     completion(text, failure ? failure->description() : QString());
                                 });
    };
}

}  // namespace murmelo
