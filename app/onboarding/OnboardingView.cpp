#include "onboarding/OnboardingView.h"

#include "base/Localization.h"
#include "onboarding/OnboardingAccents.h"
#include "onboarding/OnboardingCorePages.h"
#include "onboarding/OnboardingFoundation.h"
#include "onboarding/OnboardingHotkeyPages.h"
#include "onboarding/OnboardingSidePages.h"
#include "platform/ColorScheme.h"
#include "ui/AppPalette.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <array>

namespace murmelo {

namespace OnboardingFrame {

namespace {
bool lastPage(OnboardingStep s) {
    return s == OnboardingStep::ready || s == OnboardingStep::layout || s == OnboardingStep::polish;
}
double buttonTop() { return HEIGHT - FOOTER_BOTTOM - BUTTON_HEIGHT; }
}  // namespace

QString primaryTitleKey(const Input& in) {
    if (in.step == OnboardingStep::permissions && !(in.micGranted && in.axGranted)) return QStringLiteral("onboard.allow");
    if (in.modelFailed && lastPage(in.step)) return QStringLiteral("onboard.model.retry");
    if (in.permissionsOnly || lastPage(in.step)) return QStringLiteral("onboard.start");
    return QStringLiteral("onboard.next");
}

QString primaryTitle(const Input& in) {
    const QString key = primaryTitleKey(in);
    if (key == QLatin1String("onboard.allow")) return L(key, QStringLiteral("Разрешить"));
    if (key == QLatin1String("onboard.model.retry")) return L(key, QStringLiteral("Повторить"));
    if (key == QLatin1String("onboard.start")) return L(key, QStringLiteral("Начать"));
    return L(key, QStringLiteral("Дальше"));
}

bool primaryEnabled(const Input& in) { return !(in.step == OnboardingStep::command && !in.commandKey); }

bool backShown(const Input& in) { return !in.permissionsOnly && in.step != OnboardingStep::voice; }

std::optional<int> indicatorPosition(const Input& in) {
    if (in.permissionsOnly) return std::nullopt;
    return OnboardingSteps::coreIndex(in.step);
}

QString indicatorLabel(int position) {
    return L(QStringLiteral("onboard.step"), QStringLiteral("%1$@ из 5"), {QString::number(position + 1)});
}

Capsule capsule(int i, int current, bool dark) {
    if (i == current) return {{20, 6}, Water{dark, false}.teal()};
    if (i < current) return {{6, 6}, withOpacity(Water{dark, false}.teal(), 0.28)};
    return {{6, 6}, withOpacity(Water{dark, true}.swOff(), 0.64)};
}

QPainterPath outline() { return ContinuousCorners::path(QRectF(0, 0, WIDTH, HEIGHT), RADIUS); }

namespace {
// The window's 1-point edge line, just inside the outline.
QPainterPath edge() { return ContinuousCorners::path(ContinuousCorners::strokeRect(QRectF(0, 0, WIDTH, HEIGHT), 1), RADIUS); }
}  // namespace

QRectF closeButtonRect() { return {9, 9, 24, 24}; }

QRectF primaryRect() { return {WIDTH - INSET_X - PRIMARY_WIDTH, buttonTop(), PRIMARY_WIDTH, BUTTON_HEIGHT}; }

QRectF backRect(double titleWidth) { return {INSET_X, buttonTop(), titleWidth + 28, BUTTON_HEIGHT}; }

QRectF indicatorRect() {
    const double w = 20 + 4 * 6 + 4 * 7;
    return {(WIDTH - w) / 2, buttonTop() + BUTTON_HEIGHT / 2 - 3, w, 6};
}

double topBarRowHeight(double statusHeight) {
    return std::max({BRAND_MARK_HEIGHT, QFontMetricsF(OnboardingFont::brand()).height(), statusHeight});
}

QRectF brandMarkRect(double rowHeight) {
    return {INSET_X, TOP_BAR_TOP + (rowHeight - BRAND_MARK_HEIGHT) / 2, BRAND_MARK_WIDTH, BRAND_MARK_HEIGHT};
}

}  // namespace OnboardingFrame

namespace {

using namespace OnboardingFrame;

QString colourKey(const QColor& c) { return c.name(QColor::HexArgb); }

QFont arrowFont() {
    QFont f = F::system(17, QFont::Light);
    return f;
}

// A soft shadow of a rounded rectangle, blurred once per size, radius and colour.
void drawShapeShadow(QPainter& p, const QRectF& shape, double corner, const QColor& colour, double radius,
                     QPointF offset) {
    const double margin = 3 * radius + 2;
    const QImage layer = Blur::cached(
        QStringLiteral("rr-shadow|%1|").arg(corner) + colourKey(colour),
        (shape.size() + QSizeF(2 * margin, 2 * margin)).toSize(), p.device()->devicePixelRatioF(), radius,
        [&](QPainter& q) {
            q.fillPath(ContinuousCorners::path(QRectF(QPointF(margin, margin), shape.size()), corner), colour);
        });
    Blur::draw(p, shape.topLeft() - QPointF(margin, margin) + offset, layer);
}

// A plain button that only takes presses and speaks its title; the frame draws it.
class FrameButton : public QAbstractButton {
public:
    explicit FrameButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::ArrowCursor); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

// Draws what the frame itself shows over the backdrop: the brand, the footer's buttons and
// capsules, and the window's outline.
class OnboardingView::Chrome : public QWidget {
public:
    explicit Chrome(OnboardingView& view) : QWidget(&view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const bool dark = view_.dark_;
        const Water wp{dark, false}, ws{dark, true};
        const Input in = view_.input();
        // A motion elsewhere in the window (a glint, a trail's dots) repaints a small part:
        // only what lies in it is drawn, and the outline's clip (a path the whole window high)
        // only where the window's corners are.
        const QRectF dirty = event->rect();
        const double row = topBarRowHeight(view_.statusSlot_->sizeHint().height());
        const QRectF brand(INSET_X - 32, 0, BRAND_MARK_WIDTH + 12 + 200 + 64, TOP_BAR_TOP + row + 32);
        const QRectF primary = primaryRect().adjusted(-62, -62, 62, 62);
        const double corner = 1.7 * RADIUS;  // where the continuous corner leaves the square
        bool nearCorner = false;
        for (QPointF at : {QPointF(0, 0), QPointF(WIDTH - corner, 0), QPointF(0, HEIGHT - corner),
                           QPointF(WIDTH - corner, HEIGHT - corner)})
            nearCorner = nearCorner || dirty.intersects(QRectF(at, QSizeF(corner, corner)));
        if (nearCorner) p.setClipPath(outline(), Qt::IntersectClip);

        if (dirty.intersects(brand)) paintBrand(p, wp, ws);
        if (!view_.back_->isHidden() && dirty.intersects(QRectF(view_.back_->geometry()))) {
            p.setFont(OnboardingFont::control());
            p.setPen(ws.cap());
            p.drawText(view_.back_->geometry(), Qt::AlignCenter, view_.back_->text());
        }
        const auto c = indicatorPosition(in);
        if (c && dirty.intersects(indicatorRect())) {
            const QRectF row = indicatorRect();
            double x = row.left();
            p.setPen(Qt::NoPen);
            for (int i = 0; i < 5; ++i) {
                const Capsule cap = capsule(i, *c, dark);
                p.setBrush(cap.fill);
                p.drawRoundedRect(QRectF(QPointF(x, row.top()), cap.size), 3, 3);
                x += cap.size.width() + 7;
            }
        }
        if (dirty.intersects(primary)) paintPrimary(p, in, ws, dark);

        // The window's edge is the backdrop's (drawn into its frames).
    }

private:
    void paintBrand(QPainter& p, const Water& wp, const Water& ws) {
        const double row = topBarRowHeight(view_.statusSlot_->sizeHint().height());
        const QRectF mark = brandMarkRect(row);
        const QPainterPath markShape = ContinuousCorners::path(mark, 9);
        drawShapeShadow(p, mark, 9, withOpacity(wp.teal(), 0.16), 9, {0, 5});
        QLinearGradient g(mark.topLeft(), mark.bottomRight());
        g.setColorAt(0, wp.acc());
        g.setColorAt(0.5, wp.sky());
        g.setColorAt(1, Water::warm());
        p.fillPath(markShape, g);
        p.setPen(QPen(withOpacity(Qt::white, 0.48), 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark.center(), 6.5, 6.5);

        p.setFont(OnboardingFont::brand());
        p.setPen(ws.ink());
        const QRectF word(mark.right() + 12, TOP_BAR_TOP, 200, row);
        p.drawText(word, Qt::AlignLeft | Qt::AlignVCenter, L(QStringLiteral("Ondrix"), QStringLiteral("Ondrix")));
    }

    void paintPrimary(QPainter& p, const Input& in, const Water& ws, bool dark) {
        const QRectF r = primaryRect();
        const double margin = 62;
        const double dpr = p.device()->devicePixelRatioF();
        // Drawn again only when its title, appearance or pixel ratio changes, not at every
        // frame of the breathing backdrop under it.
        const QString key = primaryTitle(in) + QStringLiteral("|%1|%2").arg(dark).arg(dpr);
        if (key != primaryKey_) {
            primaryKey_ = key;
            primaryLayer_ = primaryLayer(in, ws, dark, margin, dpr);
        }
        p.save();
        p.setOpacity(primaryEnabled(in) ? 1.0 : DISABLED_OPACITY);
        p.drawImage(r.topLeft() - QPointF(margin, margin), primaryLayer_);
        p.restore();
    }

    static QImage primaryLayer(const Input& in, const Water& ws, bool dark, double margin, double dpr) {
        const QRectF r = primaryRect();
        QImage layer(((r.size() + QSizeF(2 * margin, 2 * margin)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter q(&layer);
            q.setRenderHint(QPainter::Antialiasing);
            q.setRenderHint(QPainter::TextAntialiasing);
            const QRectF b(QPointF(margin, margin), r.size());
            // The later shadow lies under the earlier one.
            drawShapeShadow(q, b, 15, withOpacity(ws.sky(), 0.24), 18, {5, 7});
            drawShapeShadow(q, b, 15, withOpacity(Qt::black, byAppearance(dark, 0.42, 0.2)), 14, {0, 8});
            const QPainterPath shape = ContinuousCorners::path(b, 15);
            q.save();
            q.setClipPath(shape);
            OnboardingActionSurface::paint(q, b);
            q.restore();
            q.setPen(QPen(withOpacity(Water::meniscus(), byAppearance(dark, 0.36, 0.46)), 0.9));
            q.setBrush(Qt::NoBrush);
            q.drawPath(ContinuousCorners::path(ContinuousCorners::strokeRect(b, 0.9), 15));

            const QString title = primaryTitle(in);
            const QString arrow = L(QStringLiteral("→"), QStringLiteral("→"));
            const QFontMetricsF tm(OnboardingFont::bodyStrong()), am(arrowFont());
            const double tw = tm.horizontalAdvance(title), aw = am.horizontalAdvance(arrow);
            double x = b.center().x() - (tw + 16 + aw) / 2;
            q.setPen(Qt::white);
            q.setFont(OnboardingFont::bodyStrong());
            q.drawText(QRectF(x, b.top(), tw + 1, b.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
            x += tw + 16;
            q.setFont(arrowFont());
            q.drawText(QRectF(x, b.top(), aw + 1, b.height()), Qt::AlignLeft | Qt::AlignVCenter, arrow);
        }
        return layer;
    }

    OnboardingView& view_;
    QString primaryKey_;
    QImage primaryLayer_;
};

OnboardingView::OnboardingView(OnboardingState& st, OnboardingReadings readings, OnboardingActions actions,
                               bool motionEnabled, QWidget* parent)
    : QWidget(parent), st_(st), readings_(std::move(readings)), actions_(std::move(actions)), motionEnabled_(motionEnabled) {
    setFixedSize(int(WIDTH), int(HEIGHT));
    dark_ = AppPalette::drawnDark();
    backdrop_ = new OnboardingBackdrop(OnboardingSkin{dark_}, motionEnabled, this);
    backdrop_->setGeometry(rect());
    backdrop_->setClip(outline());
    backdrop_->setEdge(edge(), Water{dark_, false}.edge());
    chrome_ = new Chrome(*this);
    chrome_->setGeometry(rect());

    statusSlot_ = new QWidget(this);
    statusSlot_->setObjectName(QStringLiteral("modelStatus"));
    auto* statusRow = new QHBoxLayout(statusSlot_);
    statusRow->setContentsMargins(0, 0, 0, 0);

    pageSlot_ = new QWidget(this);

    back_ = new FrameButton(this);
    back_->setText(L(QStringLiteral("onboard.back"), QStringLiteral("Назад")));
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (actions_.back) actions_.back();
    });
    primary_ = new FrameButton(this);
    primary_->setGeometry(primaryRect().toRect());
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (actions_.next) actions_.next();
    });
    indicator_ = new QWidget(this);
    indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicator_->setGeometry(indicatorRect().toRect());

    close_ = new OnboardingCloseButton(Water{dark_, true}, [this] {
        if (actions_.close) actions_.close();
    }, this);
    close_->setGeometry(closeButtonRect().toRect());

    connect(&st_, &OnboardingState::changed, this, &OnboardingView::refresh);
    refresh();
}

OnboardingFrame::Input OnboardingView::input() const {
    return {st_.step(),
            st_.permissionsOnly(),
            st_.commandKey(),
            readings_.micGranted && readings_.micGranted(),
            readings_.axGranted && readings_.axGranted(),
            readings_.modelFailed && readings_.modelFailed()};
}

void OnboardingView::refresh() {
    modelKey_ = modelKey();
    const Input in = input();
    const bool dark = AppPalette::drawnDark();
    const bool pageDark = dark_;
    if (dark != dark_) {
        dark_ = dark;
        backdrop_->setSkin(OnboardingSkin{dark});
        backdrop_->setEdge(edge(), Water{dark, false}.edge());
        close_->setWater(Water{dark, true});
    }
    // The window that only waits for a permission may stay up for hours: it stands still, and
    // costs nothing meanwhile.
    backdrop_->setMotionEnabled(motionEnabled_ && !in.permissionsOnly);
    back_->setVisible(backShown(in));
    back_->setText(L(QStringLiteral("onboard.back"), QStringLiteral("Назад")));
    back_->setGeometry(backRect(QFontMetricsF(OnboardingFont::control()).horizontalAdvance(back_->text())).toRect());
    primary_->setText(primaryTitle(in));
    primary_->setAccessibleName(primaryTitle(in));
    primary_->setEnabled(primaryEnabled(in));
    const auto position = indicatorPosition(in);
    indicator_->setVisible(position.has_value());
    if (position) indicator_->setAccessibleName(indicatorLabel(*position));
    if (shownPage_ != in.step || dark != pageDark) {
        shownPage_ = in.step;
        showPage(in.step);
    } else if (page_) {
        page_->refresh();
    }
    layoutRows();
    // The frame is refreshed at every step of the model's download too: the chrome (the whole
    // window's height) is drawn again only when what it shows changed.
    const QString chromeKey = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                  .arg(primary_->text())
                                  .arg(primary_->isEnabled())
                                  .arg(back_->isVisible() ? back_->text() : QString())
                                  .arg(position ? *position : -1)
                                  .arg(dark)
                                  .arg(statusSlot_->sizeHint().height());
    if (chromeKey != chromeKey_) {
        chromeKey_ = chromeKey;
        chrome_->update();
    }
}

QString OnboardingView::modelKey() const {
    const auto phase = readings_.modelPhase ? std::optional(readings_.modelPhase()) : std::nullopt;
    const bool failed = readings_.modelFailed && readings_.modelFailed();
    const QString line = readings_.modelDetail ? OnboardingReady::modelLine(readings_.modelDetail()) : QString();
    return QStringLiteral("%1|%2|%3").arg(phase ? int(*phase) : -1).arg(failed).arg(line);
}

void OnboardingView::modelChanged() {
    // A download reports many times a second; the frame and its pages show the phase and a
    // whole per cent at most.
    if (modelKey() != modelKey_) refresh();
}

void OnboardingView::showPage(OnboardingStep step) {
    // A page is built for its step and appearance, then refreshed in place. The old page may
    // hold the link whose press led here, so it goes once the press is over.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = nullptr;
    switch (step) {
    case OnboardingStep::voice: {
        auto phase = readings_.modelPhase;
        auto failed = readings_.modelFailed;
        page_ = new OnboardingVoicePage(
            st_,
            [phase, failed] {
                if (phase) return phase();
                return failed && failed() ? VoiceModelPreparationPhase::failed : VoiceModelPreparationPhase::idle;
            },
            actions_, dark_, motionEnabled_, pageSlot_);
        break;
    }
    case OnboardingStep::command:
        page_ = new OnboardingCommandPage(st_, actions_, dark_, motionEnabled_, pageSlot_);
        break;
    case OnboardingStep::layout:
        page_ = new OnboardingLayoutPage(st_, actions_, dark_, motionEnabled_, pageSlot_);
        break;
    case OnboardingStep::polish:
        page_ = new OnboardingPolishPage(st_, actions_, dark_, motionEnabled_, pageSlot_);
        break;
    case OnboardingStep::selection:
        page_ = new OnboardingSelectionPage(dark_, motionEnabled_, pageSlot_);
        break;
    case OnboardingStep::permissions:
        page_ = new OnboardingPermissionsPage(pageReadings(), actions_, dark_, pageSlot_);
        break;
    case OnboardingStep::ready:
        page_ = new OnboardingReadyPage(st_, pageReadings(), actions_, dark_, pageSlot_);
        break;
    }
    static const std::array<const char*, 7> names{"voicePage",  "commandPage", "selectionPage", "permissionsPage",
                                                  "readyPage", "layoutPage",  "polishPage"};
    pageSlot_->setObjectName(QString::fromLatin1(names[size_t(step)]));
    if (page_) {
        page_->setGeometry(pageSlot_->rect());
        page_->show();
    }
}

OnboardingPageReadings OnboardingView::pageReadings() const {
    return {readings_.micGranted, readings_.micDenied, readings_.axGranted, readings_.typingFixAvailable,
            readings_.modelPhase, readings_.modelDetail};
}

void OnboardingView::setModelStatus(QWidget* status) {
    statusSlot_->layout()->addWidget(status);
    refresh();
}

void OnboardingView::layoutRows() {
    const double row = topBarRowHeight(statusSlot_->sizeHint().height());
    const QSize status = statusSlot_->sizeHint().expandedTo(QSize(0, 0));
    statusSlot_->setGeometry(QRectF(WIDTH - INSET_X - status.width(), TOP_BAR_TOP + (row - status.height()) / 2,
                                    status.width(), status.height())
                                 .toRect());
    const double top = TOP_BAR_TOP + row + TOP_BAR_BOTTOM;
    const double bottom = HEIGHT - FOOTER_BOTTOM - BUTTON_HEIGHT - FOOTER_TOP;
    pageSlot_->setGeometry(QRectF(0, top, WIDTH, bottom - top).toRect());
    if (page_) page_->setGeometry(pageSlot_->rect());
}

bool OnboardingView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The theme chosen in the settings reaches this window at once.
    if (close_ && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)) refresh();
    return handled;
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    // Return goes on as the primary button does; Escape goes back a page where there is one, and
    // on the first page closes the window as its close button does.
    // A focused control that takes these keys itself has had them first.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (primary_->isEnabled()) primary_->click();
        return;
    case Qt::Key_Escape:
        if (backButton()) back_->click();
        else if (close_ && close_->isVisibleTo(this)) close_->click();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void OnboardingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The window is moved by its background, as a titled window is by its title bar.
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemMove()) return;
    dragFrom_ = event->globalPosition().toPoint() - window()->pos();
}

void OnboardingView::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_) window()->move(event->globalPosition().toPoint() - *dragFrom_);
}

void OnboardingView::mouseReleaseEvent(QMouseEvent*) { dragFrom_.reset(); }

}  // namespace murmelo
