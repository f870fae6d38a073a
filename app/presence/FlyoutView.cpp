#include "presence/FlyoutView.h"

#include "base/Localization.h"
#include "base/Plural.h"
#include "platform/ColorScheme.h"
#include "platform/Screens.h"
#include "platform/WindowInput.h"
#include "presence/QuickPanel.h"
#include "presence/QuickPanelView.h"
#include "ui/AppPalette.h"
#include "ui/Blur.h"
#include "ui/FloatingCard.h"
#include "ui/SmallControls.h"
#include "ui/Symbols.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QWindow>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

namespace murmelo {

using Kind = QuickPanelState::FlyoutKind;

namespace {

// "3 последних": both lists hold feminine nouns (надиктовки, встречи), so one is "последняя".
QString flyoutLatestCount(qint64 n) {
    return Plural::count(n, QStringLiteral("flyout.latest"), QStringLiteral("последняя"), QStringLiteral("последних"),
                         QStringLiteral("последних"));
}

}  // namespace

double FlyoutView::rowsHeight(int count) { return std::min(ROWS_MAX, ROW_HEIGHT * std::max(0, count)); }

int FlyoutView::count() const {
    switch (kind_) {
    case Kind::history: return int(state_.history.size());
    case Kind::cloudActions: return int(state_.cloudActions.size());
    case Kind::clips: return int(state_.clips.size());
    case Kind::meetings: return int(state_.meetingRows.size());
    }
    return 0;
}

QString FlyoutView::title() const {
    return QuickPanelState::sectionTitle(kind_);
}

QString FlyoutView::subtitle() const {
    switch (kind_) {
    case Kind::history: return flyoutLatestCount(state_.history.size());
    case Kind::cloudActions:
        return Plural::count(state_.cloudActions.size(), QStringLiteral("flyout.results"), QStringLiteral("результат"),
                             QStringLiteral("результата"), QStringLiteral("результатов"));
    case Kind::clips:
        return Plural::count(state_.clips.size(), QStringLiteral("flyout.clips"), QStringLiteral("запись"), QStringLiteral("записи"),
                             QStringLiteral("записей"));
    // All meeting folders, though at most 50 are listed.
    case Kind::meetings: return flyoutLatestCount(state_.meetings);
    }
    return {};
}

QString FlyoutView::footerHint() const {
    return kind_ == Kind::meetings ? L(QStringLiteral("flyout.hint.open"), QStringLiteral("клик - открыть встречу"))
                                   : L(QStringLiteral("flyout.hint.insert"), QStringLiteral("клик - вставить в активное поле"));
}

QString FlyoutView::symbol() const {
    switch (kind_) {
    case Kind::history: return QStringLiteral("mic");
    case Kind::cloudActions: return QStringLiteral("sparkles");
    case Kind::clips: return QStringLiteral("doc.on.clipboard");
    case Kind::meetings: return QStringLiteral("text.document");
    }
    return {};
}

QStringList FlyoutView::rowTexts() const {
    QStringList out;
    switch (kind_) {
    case Kind::history:
        for (const QString& text : state_.history) out << QuickPanelView::shortened(text);
        break;
    case Kind::cloudActions:
        for (const auto& item : state_.cloudActions) out << QuickPanelView::shortened(item.title);
        break;
    case Kind::clips:
        for (const auto& clip : state_.clips) out << QuickPanelView::shortened(clip.text);
        break;
    case Kind::meetings:
        for (const auto& row : state_.meetingRows) out << QuickPanelView::shortened(row.title);
        break;
    }
    return out;
}

QRectF FlyoutView::rowArea() const { return {SIDE, PAD_V + HEADER_HEIGHT, WIDTH - 2 * SIDE, rowsHeight(count())}; }

QSizeF FlyoutView::size() const { return {WIDTH, PAD_V + HEADER_HEIGHT + rowsHeight(count()) + FOOTER_HEIGHT + PAD_V}; }

double FlyoutView::maxScroll() const { return std::max(0.0, ROW_HEIGHT * count() - rowArea().height()); }

std::optional<int> FlyoutView::rowAt(QPointF at, double scroll) const {
    const QRectF area = rowArea();
    if (!area.contains(at)) return std::nullopt;
    const int row = int(std::floor((at.y() - area.top() + scroll) / ROW_HEIGHT));
    if (row < 0 || row >= count()) return std::nullopt;
    return row;
}

QImage FlyoutView::render(double pixelRatio, bool dark, double padding, double scroll, std::optional<int> hovered) const {
    const Water w{dark};
    const QSizeF card = size();
    const QSize pixels(int(std::ceil((card.width() + 2 * padding) * pixelRatio)),
                       int(std::ceil((card.height() + 2 * padding) * pixelRatio)));
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(pixelRatio);
    shadow.fill(Qt::transparent);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(padding, padding), card), RADIUS, RADIUS);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        QColor colour(Qt::black);
        colour.setAlphaF(dark ? 0.6 : 0.22);
        p.fillPath(shape.translated(0, 5), colour);
    }
    QImage out = Blur::blurred(shadow, 11 * pixelRatio);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(shape, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.save();
    p.setClipPath(shape);
    paintWaterCard(p, QRectF(QPointF(padding, padding), card), w, 1);
    p.translate(padding, padding);
    // Header: title and count on one baseline.
    const QRectF header(SIDE, PAD_V, WIDTH - 2 * SIDE, HEADER_HEIGHT - 6);
    p.setFont(F::quickSection());
    p.setPen(w.capStrong());
    p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, title());
    p.setFont(F::quickLink());
    p.setPen(w.cap());
    p.drawText(header, Qt::AlignRight | Qt::AlignVCenter, subtitle());
    // Rows, scrolled inside their area.
    const QRectF area = rowArea();
    const QStringList texts = rowTexts();
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    for (int i = 0; i < texts.size(); ++i) {
        const QRectF row(area.left(), area.top() + i * ROW_HEIGHT - scroll, area.width(), ROW_HEIGHT);
        if (row.bottom() < area.top() || row.top() > area.bottom()) continue;
        if (hovered == i) {
            QPainterPath fill;
            fill.addRoundedRect(row, HoverRowModel::cornerRadius, HoverRowModel::cornerRadius);
            p.fillPath(fill, w.hover());
        }
        QColor symbolColour = w.ink();
        symbolColour.setAlphaF(0.7);
        Symbols::paint(p, QRectF(row.left() + 7, row.center().y() - 7, 14, 14), symbol(), symbolColour);
        p.setFont(F::quickRow());
        p.setPen(w.ink());
        p.drawText(row.adjusted(7 + 14 + 8, 0, -7, 0), Qt::AlignVCenter, texts[i]);
    }
    if (maxScroll() > 0) {
        // The scroll indicator: always visible while the list is longer than its area.
        const double share = area.height() / (ROW_HEIGHT * texts.size());
        const double knob = std::max(20.0, area.height() * share);
        const double y = area.top() + (area.height() - knob) * (scroll / maxScroll());
        QPainterPath bar;
        bar.addRoundedRect(QRectF(area.right() - 4, y, 3, knob), 1.5, 1.5);
        QColor c = w.ink();
        c.setAlphaF(0.35);
        p.fillPath(bar, c);
    }
    p.restore();
    const double lineY = area.bottom() + 5;
    p.fillRect(QRectF(0, lineY, WIDTH, 0.5), w.line());
    p.setFont(F::quickHint());
    p.setPen(w.quickTertiary());
    p.drawText(QRectF(SIDE, lineY + 0.5 + 7, WIDTH - 2 * SIDE, 16), Qt::AlignCenter | Qt::TextWordWrap, footerHint());
    p.restore();
    p.strokePath(shape, QPen(w.edge(), 0.5));
    return out;
}

FlyoutWindow::FlyoutWindow(QuickPanel& controller) : controller_(controller) {
    // Shaped by the card's outline as it unfolds (shapeToOutline), never by what it paints.
    FloatingCard::setUpWindow(this, FloatingCard::Clicks::taken, Qt::X11BypassWindowManagerHint, FloatingCard::Focus::never,
                              FloatingCard::Shape::own);
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setMouseTracking(true);
    resize(int(QuickPanel::FLYOUT_MIN_WIDTH), 120);
    QObject::connect(&controller_.state, &QuickPanelState::changed, this, [this] { update(); });
}

QSizeF FlyoutWindow::prepare(Kind kind) {
    if (!view_ || view_->kind() != kind) {
        view_.emplace(controller_.state, kind);
        scroll_ = 0;
        hovered_.reset();
    }
    scroll_ = std::clamp(scroll_, 0.0, view_->maxScroll());
    refreshShape();
    update();
    const QSizeF card = view_->size();
    return {card.width() + 2 * QuickPanel::FLYOUT_PADDING, card.height() + 2 * QuickPanel::FLYOUT_PADDING};
}

void FlyoutWindow::place(const QRectF& screenFrame) {
    setGeometry(Screens::shared().toNative(screenFrame).toAlignedRect());
    refreshShape();
}

void FlyoutWindow::refreshShape() {
    if (!view_) return;
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(QuickPanel::FLYOUT_PADDING, QuickPanel::FLYOUT_PADDING), view_->size()),
                        FlyoutView::RADIUS, FlyoutView::RADIUS);
    shapeToOutline(*this, card);
}

void FlyoutWindow::orderFront() {
    show();
    raise();
}

void FlyoutWindow::orderOut() {
    hovered_.reset();
    hide();
}

void FlyoutWindow::pointerAt(std::optional<QPointF> at) {
    std::optional<int> row;
    if (at && view_) row = view_->rowAt(*at - QPointF(QuickPanel::FLYOUT_PADDING, QuickPanel::FLYOUT_PADDING), scroll_);
    if (row == hovered_) return;
    hovered_ = row;
    update();
}

void FlyoutWindow::clickAt(QPointF at) {
    if (!view_) return;
    const auto row = view_->rowAt(at - QPointF(QuickPanel::FLYOUT_PADDING, QuickPanel::FLYOUT_PADDING), scroll_);
    if (row) controller_.act(QuickPanelHit{QuickPanelHit::Target::row, view_->kind(), *row, {}});
}

void FlyoutWindow::scrollBy(double points) {
    if (!view_) return;
    scroll_ = std::clamp(scroll_ + points, 0.0, view_->maxScroll());
    update();
}

void FlyoutWindow::paintEvent(QPaintEvent*) {
    if (!view_) return;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const bool dark = AppPalette::drawnDark();
    const QImage card = view_->render(devicePixelRatioF(), dark, QuickPanel::FLYOUT_PADDING, scroll_, hovered_);
    p.drawImage(QPointF(0, 0), Screens::shared().compositing() ? card : opaqueWhereShaped(card));
}

// Being over the flyout keeps it open; leaving it starts its close.
void FlyoutWindow::enterEvent(QEnterEvent* event) {
    if (view_) controller_.state.updateFlyoutBodyHover(view_->kind(), true);
    controller_.pointerOverWindow(true, true);
    pointerAt(event->position());
}

void FlyoutWindow::leaveEvent(QEvent*) {
    if (view_) controller_.state.updateFlyoutBodyHover(view_->kind(), false);
    controller_.pointerOverWindow(true, false);
    pointerAt(std::nullopt);
}

void FlyoutWindow::mouseMoveEvent(QMouseEvent* event) { pointerAt(event->position()); }

void FlyoutWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) clickAt(event->position());
}

void FlyoutWindow::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    scrollBy(pixels.isNull() ? -event->angleDelta().y() / 120.0 * FlyoutView::ROW_HEIGHT : -double(pixels.y()));
    pointerAt(event->position());
}

}  // namespace murmelo
