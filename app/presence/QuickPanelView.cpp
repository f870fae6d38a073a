#include "presence/QuickPanelView.h"

#include "platform/ColorScheme.h"
#include "platform/Screens.h"
#include "platform/WindowInput.h"
#include "presence/QuickPanel.h"
#include "ui/Blur.h"
#include "ui/FloatingCard.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <cmath>
#include <cstring>
#include <vector>

namespace murmelo {

namespace {

constexpr double NOTICE_HEIGHT = 8 + 22;
constexpr double SAVED_TIME_HEIGHT = 24;
constexpr double FOOTER_HEIGHT = 30;
constexpr double SHADOW_RADIUS = 12;
constexpr double SHADOW_OFFSET = 6;

QString shortened(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.size() > 60 ? text.left(57) + QStringLiteral("…") : text;
}

struct Section {
    QString caption;
    int count;
    QStringList rows;
};

std::vector<Section> listSections(const QuickPanelState& st) {
    QStringList cloud, clips, meetings;
    for (const auto& item : st.cloudActions) cloud << item.title;
    for (const auto& clip : st.clips) clips << clip.text;
    for (const auto& row : st.meetingRows) meetings << row.title;
    return {{QStringLiteral("Надиктовки"), int(st.history.size()), st.history},
            {QStringLiteral("Облачные действия"), int(st.cloudActions.size()), cloud},
            {QStringLiteral("Буфер обмена"), int(st.clips.size()), clips},
            {QStringLiteral("Встречи"), st.meetings, meetings}};
}

double blockHeight(const Section& s) {
    const int rows = std::max(1, std::min<int>(QuickPanelView::ROWS_SHOWN, s.rows.size()));
    return 2 * QuickPanelView::CARD_VERTICAL_PADDING + QuickPanelView::CAPTION_HEIGHT + rows * QuickPanelView::ROW_HEIGHT +
           QuickPanelView::CARD_GAP;
}

UnfoldHorizontalAnchor anchorOf(DropPlacement placement) {
    switch (placement) {
    case DropPlacement::bottomLeft: return UnfoldHorizontalAnchor::left;
    case DropPlacement::bottomRight: return UnfoldHorizontalAnchor::right;
    case DropPlacement::top: break;
    }
    return UnfoldHorizontalAnchor::center;
}

}  // namespace

QuickPanelView::QuickPanelView(QuickPanelState& state, UnfoldDriver& driver, double bandH, double notchW,
                               DropPlacement placement)
    : state_(state), driver_(driver), bandH_(bandH), notchW_(notchW), placement_(placement) {}

std::pair<double, double> QuickPanelView::reveal(int i, double t) {
    const double d = DELAYS[std::min<size_t>(size_t(std::max(i, 0)), DELAYS.size() - 1)];
    const double p = std::clamp((t - d) / REVEAL_SPAN, 0.0, 1.0);
    const double y = bezier(0.25, 0.55, 0.3, 1.0, p);
    return {y, -REVEAL_SLIDE * (1 - y)};
}

double QuickPanelView::sectionsHeight() const {
    double h = state_.ready ? 0 : NOTICE_HEIGHT;
    for (const Section& s : listSections(state_)) h += blockHeight(s);
    return h + SAVED_TIME_HEIGHT + FOOTER_HEIGHT;
}

QSizeF QuickPanelView::fittingSize() const {
    return {CARD_WIDTH + 2 * SIDE_PADDING, bandH_ + sectionsHeight() + PANEL_PAD_BOTTOM};
}

QRectF QuickPanelView::cardRect() const { return {SIDE_PADDING, 0, CARD_WIDTH, bandH_ + sectionsHeight()}; }

QPainterPath QuickPanelView::outline() const {
    UnfoldShape shape;
    shape.t = driver_.t();
    shape.bandH = bandH_;
    shape.entryW = QuickPanel::panelUnfoldEntryWidth(notchW_, placement_);
    shape.opensUpward = isCorner(placement_);
    shape.horizontalAnchor = anchorOf(placement_);
    const QRectF card = cardRect();
    return shape.path(QRectF(QPointF(0, 0), card.size())).translated(card.topLeft());
}

void QuickPanelView::paintContent(QPainter& p, const Water& w) const {
    const QRectF card = cardRect();
    paintWaterCard(p, card, w, 1);
    // The band: black, the name at the left, the lens that opens the appearance settings.
    const QRectF band(card.left(), card.top(), card.width(), bandH_);
    p.fillRect(band, Water::band());
    p.setFont(F::quickBrand());
    p.setPen(srgb(0.796, 0.831, 0.843));
    p.drawText(band.adjusted(BAND_SIDE_PADDING, 0, -BAND_SIDE_PADDING, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Ondrix"));
    const double lens = std::min(18.0, bandH_ - 6);
    if (lens > 0) {
        QLinearGradient glass(0, band.top(), 0, band.bottom());
        const auto& colours = Water::lens();
        for (int i = 0; i < colours.size(); ++i) glass.setColorAt(colours.size() > 1 ? double(i) / (colours.size() - 1) : 0, colours[i]);
        p.setBrush(glass);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(band.right() - BAND_SIDE_PADDING - lens, band.center().y() - lens / 2, lens, lens));
    }

    double y = band.bottom();
    const double t = driver_.t();
    if (!state_.ready) {
        const auto [opacity, dy] = reveal(0, t);
        p.setOpacity(opacity);
        p.setBrush(Water::notice());
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(card.left() + 17, y + 8 + dy + 7.5, 7, 7));
        p.setFont(F::sec());
        p.setPen(w.dim());
        p.drawText(QRectF(card.left() + 17 + 7 + 7, y + 8 + dy, card.width() - 48, 22), Qt::AlignVCenter,
                   QStringLiteral("Распознавание запускается…"));
        p.setOpacity(1);
        y += NOTICE_HEIGHT;
    }
    int index = 0;
    for (const Section& s : listSections(state_)) {
        const double h = blockHeight(s);
        const auto [opacity, dy] = reveal(index++, t);
        p.setOpacity(opacity);
        const QRectF box(card.left() + 8, y + dy, card.width() - 16, h - CARD_GAP);
        QPainterPath shape;
        shape.addRoundedRect(box, BLOCK_RADIUS, BLOCK_RADIUS);
        p.fillPath(shape, w.fill());
        p.strokePath(shape, QPen(w.line(), 0.5));
        const QRectF inner = box.adjusted(10, CARD_VERTICAL_PADDING, -10, -CARD_VERTICAL_PADDING);
        p.setFont(F::section());
        p.setPen(w.quickHeading());
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), CAPTION_HEIGHT), Qt::AlignVCenter, s.caption);
        p.setPen(w.acc());
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), CAPTION_HEIGHT), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("Все %1 ›").arg(s.count));
        p.setFont(F::text());
        double rowY = inner.top() + CAPTION_HEIGHT;
        if (s.rows.isEmpty()) {
            p.setPen(w.quickMetadata());
            p.drawText(QRectF(inner.left() + 7, rowY, inner.width() - 14, ROW_HEIGHT), Qt::AlignVCenter,
                       QStringLiteral("пока пусто"));
        }
        for (int r = 0; r < std::min<int>(ROWS_SHOWN, s.rows.size()); ++r, rowY += ROW_HEIGHT) {
            p.setPen(w.quickText());
            p.drawText(QRectF(inner.left() + 7, rowY, inner.width() - 14, ROW_HEIGHT), Qt::AlignVCenter,
                       shortened(s.rows[r]));
        }
        p.setOpacity(1);
        y += h;
    }
    p.setFont(F::sec());
    p.setPen(w.dim());
    p.drawText(QRectF(card.left() + 17, y, card.width() - 34, SAVED_TIME_HEIGHT), Qt::AlignVCenter, state_.savedTime);
}

QImage QuickPanelView::render(double pixelRatio, bool dark) const {
    const Water w{dark};
    const QSizeF size = fittingSize();
    const QSize pixels(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio)));
    const QPainterPath shape = outline();

    QImage content(pixels, QImage::Format_ARGB32_Premultiplied);
    content.setDevicePixelRatio(pixelRatio);
    content.fill(Qt::transparent);
    {
        QPainter p(&content);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintContent(p, w);
        // The antialiased mask: keep the content only where the outline covers it. Drawn as a
        // whole image, since a filled path composites only the pixels it covers.
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(pixelRatio);
        mask.fill(Qt::transparent);
        {
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.fillPath(shape, Qt::black);
        }
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPointF(0, 0), mask);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.strokePath(shape, QPen(w.edge(), 0.5));
    }

    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(pixelRatio);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        // Corner panels cast their shadow upward, the hanging panel downward.
        const double offset = isCorner(placement_) ? -SHADOW_OFFSET : SHADOW_OFFSET;
        QColor colour(Qt::black);
        colour.setAlphaF(dark ? 0.62 : 0.24);
        p.fillPath(shape.translated(0, offset), colour);
    }
    QImage out = Blur::blurred(shadow, SHADOW_RADIUS * pixelRatio);
    {
        QPainter p(&out);
        // The shadow never darkens what lies under the card itself.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(shape, Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(QPointF(0, 0), content);
    }
    return out;
}

QuickPanelWindow::QuickPanelWindow(QuickPanel& controller) : controller_(controller) {
    FloatingCard::setUpWindow(this, FloatingCard::Clicks::taken, Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setMouseTracking(true);
    QObject::connect(&controller_.driver, &UnfoldDriver::tChanged, this, [this] {
        refreshShape();
        update();
    });
    QObject::connect(&controller_.state, &QuickPanelState::changed, this, [this] { update(); });
}

double QuickPanelWindow::prepare(double bandH, double notchW, DropPlacement placement) {
    if (!view_ || view_->bandH() != bandH || view_->notchW() != notchW || view_->placement() != placement) {
        view_ = std::make_unique<QuickPanelView>(controller_.state, controller_.driver, bandH, notchW, placement);
        ++rebuilds_;
    }
    return view_->fittingSize().height();
}

void QuickPanelWindow::place(const QRectF& screenFrame) {
    setGeometry(Screens::shared().toNative(screenFrame).toAlignedRect());
    refreshShape();
}

void QuickPanelWindow::orderFront() {
    refreshShape();
    show();
    raise();
}

void QuickPanelWindow::orderOut() { hide(); }

void QuickPanelWindow::refreshShape() {
    if (!view_) {
        clearMask();
        return;
    }
    // The view is pinned to the window's top for the hanging panel and to its bottom for the
    // corner ones. The shape holds the pixels the outline covers at least half.
    const double dy = isCorner(view_->placement()) ? height() - view_->fittingSize().height() : 0;
    QImage cover(size(), QImage::Format_ARGB32_Premultiplied);
    cover.fill(Qt::transparent);
    {
        QPainter p(&cover);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(view_->outline().translated(0, dy), Qt::black);
    }
    const QRegion shape(QBitmap::fromImage(cover.createAlphaMask()));
    winId();
    if (Screens::shared().compositing()) {
        // Drawn whole, shadow and all, but only the card takes clicks: the margins let them
        // through to the window below.
        clearMask();
        WindowInput::shared().setInputRegion(*windowHandle(), shape);
    } else {
        // Without a compositor the window itself takes the card's outline; the paint makes
        // exactly those pixels opaque.
        WindowInput::shared().setInputRegion(*windowHandle(), std::nullopt);
        setMask(shape);
    }
}

namespace {
// Without a compositor a pixel's transparency is lost and it shows black. Every pixel the shape
// may show is made opaque: a half-drawn one at the card's rounded edge takes the colour of the
// nearest fully drawn pixel of its row (or of the nearest row that has one).
QImage opaqueWhereShaped(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = out.width(), h = out.height();
    std::vector<bool> filled(h, false);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        int left = -1, right = -1;
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) == 255) {
                if (left < 0) left = x;
                right = x;
            }
        if (left < 0) continue;
        filled[y] = true;
        for (int x = 0; x < w; ++x) {
            if (x < left) line[x] = line[left];
            else if (x > right) line[x] = line[right];
            else if (qAlpha(line[x]) != 255) line[x] = qUnpremultiply(line[x]) | 0xff000000u;
        }
    }
    for (int y = 0; y < h; ++y) {
        if (filled[y]) continue;
        for (int d = 1; d < h; ++d) {
            const int from = y - d >= 0 && filled[y - d] ? y - d : y + d < h && filled[y + d] ? y + d : -1;
            if (from < 0) continue;
            std::memcpy(out.scanLine(y), out.constScanLine(from), size_t(out.bytesPerLine()));
            break;
        }
    }
    return out;
}
}  // namespace

void QuickPanelWindow::paintEvent(QPaintEvent*) {
    if (!view_) return;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const bool dark = ColorScheme::shared().prefersDark().value_or(false);
    const double dy = isCorner(view_->placement()) ? height() - view_->fittingSize().height() : 0;
    const double x = view_->placement() == DropPlacement::bottomRight ? width() - view_->fittingSize().width() : 0;
    const QImage card = view_->render(devicePixelRatioF(), dark);
    p.drawImage(QPointF(x, dy), Screens::shared().compositing() ? card : opaqueWhereShaped(card));
}

void QuickPanelWindow::enterEvent(QEnterEvent*) {
    controller_.overPanel = true;
    controller_.lastInside = Clock::shared().uptime();
}

void QuickPanelWindow::leaveEvent(QEvent*) { controller_.overPanel = false; }

void attachQuickPanelWindow(QuickPanel& panel, QuickPanelWindow& window) {
    QuickPanelWindow* w = &window;
    panel.windows.prepare = [w](double bandH, double notchW, DropPlacement placement) {
        return w->prepare(bandH, notchW, placement);
    };
    panel.windows.setFrame = [w](const QRectF& frame) { w->place(frame); };
    panel.windows.orderFront = [w] { w->orderFront(); };
    panel.windows.orderOut = [w] { w->orderOut(); };
}

}  // namespace murmelo
