#include "onboarding/MagicOnboarding.h"

#include "base/Localization.h"
#include "onboarding/MagicWandModel.h"
#include "platform/MainQueue.h"
#include "platform/Power.h"
#include "ui/ReduceMotion.h"

#include <algorithm>

namespace murmelo {

QString MagicCopy::title() {
    return L(QStringLiteral("onboard.magic.title"), QStringLiteral("Всем нам нужно немного волшебства."));
}
QString MagicCopy::body() {
    return L(QStringLiteral("onboard.magic.body"), QStringLiteral("Взмахни палочкой — просто подвигай мышью."));
}
QString MagicCopy::reduced() {
    return L(QStringLiteral("onboard.magic.reduced"), QStringLiteral("Нажмите пробел, чтобы появилась Ondrix."));
}
QString MagicCopy::skip() { return L(QStringLiteral("onboard.magic.skip"), QStringLiteral("Пропустить")); }
QString MagicCopy::hint() {
    return L(QStringLiteral("onboard.magic.hint"),
             QStringLiteral("Двигайте мышью, чтобы взмахнуть палочкой, или нажмите пробел, чтобы появилась Ondrix. "
                            "Нажмите Escape, чтобы пропустить."));
}

MagicHUD::MagicHUD(QSizeF size, bool reducedMotion) : size_(size), reducedMotion_(reducedMotion) {}

QRectF MagicHUD::card() const {
    const double cw = std::min(size_.width() - 64, 680.0);
    const double y = std::max(std::min(size_.height() - 192 - 32, size_.height() * 0.69), 24.0);
    return {(size_.width() - cw) / 2, y, cw, 192};
}

QRectF MagicHUD::titleFrame() const { return {24, 67, card().width() - 48, 112}; }
QRectF MagicHUD::bodyFrame() const { return {24, 28, card().width() - 48, 32}; }

void MagicHUD::update(const MagicScene& scene) {
    const double a = scene.isWaiting() ? 1.0 : 1.0 - magicEase(scene.elapsed() / 0.18f);
    const double b = 1.0 - magicEase(2 * (scene.charge() - 0.15f));
    cardOpacity_ = a * b;
}

void MagicHUD::click(QPointF point) {
    if (hits(point) && onSkip) onSkip();
}

MagicView::MagicView(MagicScene& scene) : scene_(scene) {}

void MagicView::frame(double now) {
    const double dt = previous_ ? now - *previous_ : 0.0;
    previous_ = now;
    scene_.advance(float(dt));
    if (!returnedPointer_ && scene_.elapsed() >= POINTER_RETURN_SECONDS) {
        returnedPointer_ = true;
        pointerChanged();
    }
    // The presenter's step may end the presentation, which pauses the view.
    if (onFrame) onFrame();
    if (paused_) return;
    if (drawFrame()) {
        missingFrames_ = 0;
        return;
    }
    if (++missingFrames_ >= MAX_MISSING_FRAMES && onFailure) onFailure();
}

bool MagicView::keyDown(int keyCode) {
    if (keyCode == KEY_ESCAPE) {
        if (onSkip) onSkip();
        return true;
    }
    if (keyCode == KEY_SPACE) {
        scene_.summon();
        return true;
    }
    return false;
}

float2 MagicView::scenePoint(QPointF point, QSizeF bounds) const {
    const double w = bounds.width() <= 1 ? 1 : bounds.width();
    const double h = bounds.height() <= 1 ? 1 : bounds.height();
    return {float(scene_.width * point.x() / w), float(MagicScene::height * point.y() / h)};
}

void MagicView::mouseMoved(QPointF point, QSizeF bounds) { scene_.move(scenePoint(point, bounds)); }

void MagicView::mouseExited() {
    scene_.pointerExited();
    pointerChanged();
}

bool MagicView::hidesPointerAt(QPointF point, QSizeF bounds) const {
    return !returnedPointer_ && !paused_ && point.y() >= ARROW_STRIP && point.y() <= bounds.height();
}

void MagicView::stop() {
    paused_ = true;
    onFrame = nullptr;
    onSkip = nullptr;
    onFailure = nullptr;
    returnedPointer_ = true;
    pointerChanged();
}

MagicOnboarding::MagicOnboarding(MagicStages& stages)
    : stages_(stages), self_(std::make_shared<MagicOnboarding*>(this)) {}

MagicOnboarding::~MagicOnboarding() {
    // Nothing may call back into a presenter that is gone; the window goes with it.
    self_.reset();
    if (screensObserver_) Screens::shared().removeChangeObserver(screensObserver_);
    if (sleepObserver_) Power::shared().removeSleepObserver(sleepObserver_);
    if (stage_) stage_->close();
}

float2 MagicOnboarding::defaultDestination(const MagicScene& scene, const ScreenInfo& screen) {
    const float m = screen.auxiliaryTopLeftArea ? 21.25f : 23.25f;
    return {scene.width / 2, MagicScene::height - m * scene.presenceScale};
}

bool MagicOnboarding::show(const ScreenInfo& screen, std::optional<QPointF> destination,
                           std::function<void()> onArrival, bool present,
                           std::function<void(MagicCompletionReason)> onResult, std::function<void()> completion) {
    if (stage_) return false;
    auto scene = MagicScene::forScreen(screen.frame.width(), screen.frame.height());
    if (!scene) return false;
    // Read once: the scene keeps its timeline for the whole presentation.
    scene->reducedMotion = reduceMotion();
    scene->destination = defaultDestination(*scene, screen);
    if (destination) {
        scene->destination = {float(scene->width * (destination->x() - screen.frame.x()) / screen.frame.width()),
                              float(MagicScene::height * (destination->y() - screen.frame.y()) / screen.frame.height())};
    }
    std::unique_ptr<MagicStage> stage = stages_.make(*scene, screen);
    if (!stage) return false;

    scene_ = std::move(scene);
    stage_ = std::move(stage);
    completion_ = std::move(completion);
    arrival_ = std::move(onArrival);
    result_ = std::move(onResult);
    didArrive_ = false;

    const std::weak_ptr<MagicOnboarding*> weak = self_;
    auto ending = [weak](MagicCompletionReason reason) {
        return [weak, reason] {
            if (auto self = weak.lock()) (*self)->complete(reason);
        };
    };
    stage_->hud().onSkip = ending(MagicCompletionReason::skipped);
    stage_->view().onSkip = ending(MagicCompletionReason::skipped);
    stage_->view().onFailure = ending(MagicCompletionReason::renderFailed);
    stage_->view().onFrame = [weak] {
        if (auto self = weak.lock()) (*self)->step();
    };
    stage_->onDeactivated = ending(MagicCompletionReason::interrupted);
    screensObserver_ = Screens::shared().addChangeObserver(ending(MagicCompletionReason::interrupted));
    sleepObserver_ = Power::shared().addSleepObserver(ending(MagicCompletionReason::interrupted));

    if (present)
        stage_->present();
    else
        stage_->view().pause();
    return true;
}

void MagicOnboarding::step() {
    if (!scene_ || !stage_) return;
    stage_->hud().update(*scene_);
    if (scene_->formation() > 0.8f && !didArrive_) {
        didArrive_ = true;
        if (arrival_) arrival_();
    }
    // The arrival callback may have ended the presentation.
    if (scene_ && scene_->finished()) complete(MagicCompletionReason::completed);
}

void MagicOnboarding::complete(MagicCompletionReason reason) {
    if (!completion_) return;
    std::function<void()> completion = std::move(completion_);
    std::function<void(MagicCompletionReason)> result = std::move(result_);
    completion_ = nullptr;
    result_ = nullptr;
    arrival_ = nullptr;

    if (screensObserver_) Screens::shared().removeChangeObserver(screensObserver_);
    if (sleepObserver_) Power::shared().removeSleepObserver(sleepObserver_);
    screensObserver_ = sleepObserver_ = 0;

    std::unique_ptr<MagicStage> stage = std::move(stage_);
    std::unique_ptr<MagicScene> scene = std::move(scene_);
    stage->view().stop();
    stage->onDeactivated = nullptr;
    stage->hud().onSkip = nullptr;
    stage->close();
    // The end may come from inside the stage's own frame or event: it is destroyed once
    // that has returned, the scene it draws with it.
    MainQueue::shared().post([stage = std::shared_ptr<MagicStage>(std::move(stage)),
                              scene = std::shared_ptr<MagicScene>(std::move(scene))]() mutable {
        stage.reset();
        scene.reset();
        // What the scene drew with is given back with it.
        MagicWandModel::release();
    });

    if (result) result(reason);
    completion();
}

}  // namespace murmelo
