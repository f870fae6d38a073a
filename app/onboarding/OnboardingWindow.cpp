#include "onboarding/OnboardingWindow.h"

#include "onboarding/OnboardingMotion.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QShowEvent>
#include <QScreen>

namespace murmelo {

OnboardingWindow::OnboardingWindow(OnboardingState& st, OnboardingReadings readings, OnboardingActions actions,
                                   std::function<void()> willClose)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), willClose_(std::move(willClose)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Ondrix"));
    view_ = new OnboardingView(st, std::move(readings), std::move(actions), true, this);
    setFixedSize(view_->size());
}

void OnboardingWindow::refreshShape() {
    if (Screens::shared().compositing()) {
        clearMask();
        return;
    }
    setMask(QRegion(OnboardingFrame::outline().toFillPolygon().toPolygon()));
}

void OnboardingWindow::present() {
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r(QPoint(0, 0), size());
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    refreshShape();
    view_->refresh();
    show();
    raise();
    activateWindow();
}

void OnboardingWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Wholly under other windows, its views' motions pause: nothing drawn there is seen.
    if (coverWatch_ || event->spontaneous()) return;
    QPointer<OnboardingWindow> self(this);
    coverWatch_ = Workspace::shared().watchCover(winId(), [self](bool covered) {
        if (self) self->setProperty(OnboardingMotion::COVERED_PROPERTY, covered);
    });
}

void OnboardingWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    if (coverWatch_) Workspace::shared().unwatchCover(coverWatch_);
    coverWatch_ = 0;
    setProperty(OnboardingMotion::COVERED_PROPERTY, false);
}

void OnboardingWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (willClose_) willClose_();
}

}  // namespace murmelo
