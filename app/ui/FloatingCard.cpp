#include "ui/FloatingCard.h"

#include "platform/Screens.h"
#include "platform/WindowInput.h"

#include <QBitmap>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QRegion>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <QPainterPath>
#include <QScreen>

namespace murmelo {
namespace FloatingCard {
namespace {

// A filter a window gets once, found again by its name: these classes have no meta-object of
// their own, so a typed search for one would take any child (the card's layout) for it.
template <class Filter>
bool hasFilter(const QWidget* w) {
    return w->findChild<QObject*>(Filter::NAME, Qt::FindDirectChildrenOnly) != nullptr;
}

template <class Filter>
void installOnce(QWidget* w) {
    if (!hasFilter<Filter>(w)) w->installEventFilter(new Filter(w));
}

// Without a compositing manager a translucent window's clear pixels show black: the rounded
// corners become black squares. There the window takes the outline of what it paints (alpha at
// least one half) as its shape, again after each resize; a window that shapes itself keeps its own.
class PaintedOutline : public QObject {
public:
    static inline const QString NAME = QStringLiteral("murmelo-painted-outline");

    explicit PaintedOutline(QWidget* w) : QObject(w), w_(w) { setObjectName(NAME); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == w_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize) && !pending_) {
            pending_ = true;
            // After the layout has placed the children that are painted too.
            QMetaObject::invokeMethod(this, [this] { reshape(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void reshape() {
        pending_ = false;
        if (!w_->mask().isEmpty() && w_->mask() != applied_) return;
        if (Screens::shared().compositing() || w_->size().isEmpty()) {
            if (!applied_.isEmpty()) w_->clearMask();
            applied_ = QRegion();
            return;
        }
        QImage painted(w_->size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        w_->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRegion outline(QBitmap::fromImage(painted.createAlphaMask(Qt::ThresholdAlphaDither)));
        if (outline.isEmpty()) return;
        applied_ = outline;
        w_->setMask(outline);
    }

    QWidget* w_;
    QRegion applied_;
    bool pending_ = false;
};

// Each time the window is about to map (its native window may be new), the window system is
// told it never takes the keyboard.
class KeyboardNeverHere : public QObject {
public:
    static inline const QString NAME = QStringLiteral("murmelo-keyboard-never-here");

    explicit KeyboardNeverHere(QWidget* w) : QObject(w), w_(w) { setObjectName(NAME); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == w_ && event->type() == QEvent::Show && w_->windowHandle())
            WindowInput::shared().neverFocused(*w_->windowHandle());
        return false;
    }

private:
    QWidget* w_;
};

}  // namespace

void setUpWindow(QWidget* w, Clicks clicks, Qt::WindowFlags extra, Focus focus, Shape shape) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (focus == Focus::never) flags |= Qt::WindowDoesNotAcceptFocus;
    if (clicks == Clicks::passThrough) flags |= Qt::WindowTransparentForInput;
    w->setWindowFlags(flags | extra);
    if (focus == Focus::never) w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_TranslucentBackground);
    if (clicks == Clicks::passThrough) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (focus == Focus::never) {
        w->setFocusPolicy(Qt::NoFocus);
        // A window no window manager handles needs no word with one.
        if (!extra.testFlag(Qt::X11BypassWindowManagerHint)) neverTakesKeyboard(w);
    }
    // Only an X11 window can be without a compositing manager; offscreen pictures stay whole.
    if (shape == Shape::painted && QGuiApplication::platformName() == QLatin1String("xcb")) shapeByPaintedOutline(w);
}

void shapeByPaintedOutline(QWidget* w) { installOnce<PaintedOutline>(w); }

void neverTakesKeyboard(QWidget* w) { installOnce<KeyboardNeverHere>(w); }

bool hasPaintedOutline(const QWidget* w) { return hasFilter<PaintedOutline>(w); }

void paintSurface(QPainter& p, const QRect& rect, const Water& w, double radius) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect).adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    p.save();
    p.setClipPath(outline);
    paintWaterCard(p, rect, w, waterLightScale(rect.size()));
    p.restore();
    p.setPen(QPen(w.line(), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

void paintPlate(QPainter& p, const QRect& rect, const QColor& fill, const QColor& line, double radius) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect).adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    p.fillPath(shape, fill);
    p.setPen(QPen(line, 0.5));
    p.drawPath(shape);
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent, bool wrap) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setWordWrap(wrap);
    return l;
}

QPointF origin(const std::optional<QRectF>& visibleFrame, const QSizeF& size, double gap) {
    if (!visibleFrame) return {0, 0};
    return {visibleFrame->right() - size.width() - gap, visibleFrame->top() + gap};
}

namespace {

QRect placementOn(QScreen* screen, const QSize& size, double gap) {
    QPoint topLeft(0, 0);
    if (screen) {
        const QRect avail = screen->availableGeometry();
        const double flipBase = avail.top() + avail.bottom() + 1;  // y' = base - y mirrors within the screen
        const QRectF visibleModel(avail.left(), flipBase - (avail.top() + avail.height()), avail.width(), avail.height());
        const QPointF o = origin(visibleModel, size, gap);
        topLeft = QPoint(int(o.x()), int(flipBase - o.y() - size.height()));
        // Never past the work area's edges, whatever the rounding of the gap.
        topLeft.setX(std::max(avail.left(), std::min(topLeft.x(), avail.right() + 1 - size.width())));
        topLeft.setY(std::max(avail.top(), std::min(topLeft.y(), avail.bottom() + 1 - size.height())));
    }
    return QRect(topLeft, size);
}

}  // namespace

QRect placement(const QSize& size) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return placementOn(screen, size, edgeGap);
}

QRect primaryPlacement(const QSize& size, double gap) { return placementOn(QGuiApplication::primaryScreen(), size, gap); }

void close(std::unique_ptr<QWidget>& panel, TimerHandle& hideWork) {
    hideWork.cancel();
    hideWork.reset();
    if (panel) {
        panel->hide();
        panel.release()->deleteLater();
    }
}

}  // namespace FloatingCard

FloatingCardSurface::FloatingCardSurface(const Water& w) : w_(w) { setAttribute(Qt::WA_TranslucentBackground); }

void FloatingCardSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FloatingCard::paintSurface(p, rect(), w_);
}

}  // namespace murmelo
