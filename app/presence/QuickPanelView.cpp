#include "presence/QuickPanelView.h"

#include "platform/ColorScheme.h"
#include "platform/Screens.h"
#include "platform/WindowInput.h"
#include "presence/QuickPanel.h"
#include "ui/AppPalette.h"
#include "ui/AppState.h"
#include <QMouseEvent>
#include "ui/FloatingCard.h"
#include "ui/SmallControls.h"
#include "ui/Symbols.h"
#include "base/Localization.h"
#include "input/HistoryMenus.h"

#include <QAccessible>
#include <QKeyEvent>
#include "base/Log.h"
#include "platform/Workspace.h"
#include <QAccessibleWidget>
#include <QBackingStore>
#include <tuple>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <numbers>
#include <utility>
#include <vector>

namespace murmelo {

namespace {

constexpr double NOTICE_HEIGHT = 8 + 22;
// The notice's text beside its dot.
constexpr double NOTICE_TEXT_WIDTH = QuickPanelView::CARD_WIDTH - 34 - 14;
constexpr double RESUME_HEIGHT = 42;
constexpr double HINT_KEY_HEIGHT = QuickPanelMetrics::shortcutMinHeight;
constexpr double HINT_CLOSE = 27;
// The hairline takes a whole point, so that the card ends on a whole pixel: a window shaped by
// the card would otherwise keep a half-covered row that shows black without a compositor.
constexpr double SAVED_TIME_HEIGHT = 1 + 4 + QuickPanelMetrics::savedTimeMinHeight + 3 + 3;
constexpr double FOOTER_HEIGHT = 5 + 33 + 7;
constexpr double FOOT_BUTTON_HEIGHT = 33;
constexpr double QUIT_MIN_WIDTH = 35;
constexpr double SHADOW_RADIUS = 12;
constexpr double SHADOW_OFFSET = 6;

using PanelKind = QuickPanelState::FlyoutKind;

UnfoldHorizontalAnchor anchorOf(DropPlacement placement) {
    switch (placement) {
    case DropPlacement::bottomLeft: return UnfoldHorizontalAnchor::left;
    case DropPlacement::bottomRight: return UnfoldHorizontalAnchor::right;
    case DropPlacement::top: break;
    }
    return UnfoldHorizontalAnchor::center;
}

// The layout is asked for at every frame of the unfold and at every pointer move, and the same
// few captions and labels are measured each time: shaping them anew was a good part of a frame.
double textWidth(const QFont& font, const QString& text) {
    // The panel's fonts are a few shared ones, which compare equal at once.
    static std::vector<std::pair<QFont, QHash<QString, double>>> measured;
    auto it = std::find_if(measured.begin(), measured.end(), [&font](const auto& m) { return m.first == font; });
    if (it == measured.end()) {
        if (measured.size() > 16) measured.clear();
        measured.emplace_back(font, QHash<QString, double>());
        it = measured.end() - 1;
    }
    QHash<QString, double>& widths = it->second;
    if (const auto hit = widths.constFind(text); hit != widths.cend()) return *hit;
    // Notices and labels change seldom; a long session's leftovers are dropped wholesale.
    if (widths.size() > 256) widths.clear();
    return widths[text] = QFontMetricsF(font).horizontalAdvance(text);
}

// The keycap shows the key's own word ("Ctrl", "Alt", "Shift", "Fn") from its title.
QString keycapGlyph(const QString& title) {
    const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (auto it = words.rbegin(); it != words.rend(); ++it)
        if (!it->startsWith(QLatin1Char('('))) return *it;
    return title;
}

void roundedBox(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& stroke, double width) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
    if (width > 0) p.strokePath(path, QPen(stroke, width));
}

QColor alpha(QColor c, double opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

}  // namespace

void WaterLens::paint(QPainter& p, const QRectF& box, bool live) {
    p.save();
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setClipPath(capsule);
    QLinearGradient glass(box.topLeft(), box.bottomLeft());
    const auto& colours = Water::lens();
    for (int i = 0; i < colours.size(); ++i)
        glass.setColorAt(colours.size() > 1 ? double(i) / (colours.size() - 1) : 0, colours[i]);
    p.fillRect(box, glass);
    QRadialGradient glow(QPointF(box.left() + 0.5 * box.width(), box.top() + 1.12 * box.height()), 22);
    glow.setColorAt(0, alpha(Water::warm(), glowOpacity(live)));
    glow.setColorAt(1, Qt::transparent);
    p.fillRect(box, glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(0.14 * 255)));
    p.drawEllipse(QRectF(box.center().x() - 5 - 4.5, box.center().y() - 3.6 - 1.7, 9, 3.4));
    p.setBrush(QColor(255, 255, 255, int(0.92 * 255)));
    p.drawEllipse(QRectF(box.center().x() + 5.2 - 0.85, box.center().y() + 3.2 - 0.85, 1.7, 1.7));
    p.setClipping(false);
    p.strokePath(capsule, QPen(alpha(Water::meniscus(), 0.22), 0.8));
    p.restore();
}

QuickPanelView::QuickPanelView(QuickPanelState& state, UnfoldDriver& driver, double bandH, double notchW,
                               DropPlacement placement)
    : state_(state), driver_(driver), bandH_(bandH), notchW_(notchW), placement_(placement) {}

std::pair<double, double> QuickPanelView::reveal(int i, double t) {
    const double d = DELAYS[std::min<size_t>(size_t(std::max(i, 0)), DELAYS.size() - 1)];
    const double p = std::clamp((t - d) / REVEAL_SPAN, 0.0, 1.0);
    const double y = bezier(0.25, 0.55, 0.3, 1.0, p);
    return {y, -REVEAL_SLIDE * (1 - y)};
}

QString QuickPanelView::shortened(const QString& text) { return HistoryMenus::shortened(text, ROW_TEXT_LIMIT); }

double QuickPanelView::meniscusOffset(double t, double bandH, double cardH, DropPlacement placement) {
    double y = bandH;
    if (t > UnfoldShape::PHASE_SPLIT)
        y = bandH + (cardH - bandH) * bezier(0.25, 0.55, 0.3, 1.0, (t - UnfoldShape::PHASE_SPLIT) / 0.62);
    double offset = isCorner(placement) ? cardH - y : y - 2;
    offset = std::min(offset, cardH - 2);
    // fmax also turns an undefined value into 0.
    return std::fmax(offset, 0.0);
}

QuickPanelView::LayoutHold::LayoutHold(const QuickPanelView& view) : view_(view) { ++view_.holds_; }

QuickPanelView::LayoutHold::~LayoutHold() {
    if (--view_.holds_ == 0) view_.held_.reset();
}

QuickPanelView::Layout QuickPanelView::layout() const {
    if (holds_ == 0) return freshLayout();
    if (!held_) held_ = freshLayout();
    return *held_;
}

QuickPanelView::Layout QuickPanelView::freshLayout() const {
    Layout l;
    const QuickPanelState& st = state_;
    const double left = 8, width = CARD_WIDTH - 16;
    double y = bandH_;
    if (!st.ready) {
        // A notice says what happens next at its end: a long one takes a second line, never an ellipsis.
        const double extra = textWidth(F::sec(), st.shownNotice()) > NOTICE_TEXT_WIDTH ? QFontMetricsF(F::sec()).lineSpacing() : 0;
        l.notice = QRectF(17, y + 8, CARD_WIDTH - 34, 22 + extra);
        y += NOTICE_HEIGHT + extra;
    }
    if (st.onboardingNeedsResume) {
        l.resume = QRectF(left, y, width, RESUME_HEIGHT);
        y += RESUME_HEIGHT + CARD_GAP;
    }
    if (st.shortcutHintVisible) {
        const QRectF hint(left, y, width, HINT_KEY_HEIGHT + 2 * QuickPanelMetrics::shortcutPadding);
        l.hint = hint;
        const QRectF inner = hint.adjusted(QuickPanelMetrics::shortcutPadding, QuickPanelMetrics::shortcutPadding,
                                           -QuickPanelMetrics::shortcutPadding - 29, -QuickPanelMetrics::shortcutPadding);
        const double keyW = (inner.width() - 6) / 2;
        l.hintKeys = {QRectF(inner.left(), inner.top(), keyW, HINT_KEY_HEIGHT),
                      QRectF(inner.left() + keyW + 6, inner.top(), keyW, HINT_KEY_HEIGHT)};
        l.hintClose = QRectF(hint.right() - QuickPanelMetrics::shortcutPadding - HINT_CLOSE,
                             hint.top() + QuickPanelMetrics::shortcutPadding, HINT_CLOSE, HINT_CLOSE);
        y = hint.bottom() + CARD_GAP;
    }
    auto block = [&](PanelKind kind, const QString& caption, int count, const QStringList& items, const QString& symbol) {
        Block b;
        b.kind = kind;
        b.caption = caption;
        b.count = count;
        b.symbol = symbol;
        const bool meetings = kind == PanelKind::meetings;
        const double header = meetings ? MEETINGS_HEADER_HEIGHT : CAPTION_HEIGHT;
        const int rows = std::max<int>(1, std::min<int>(ROWS_SHOWN, items.size()));
        b.box = QRectF(left, y, width, 2 * CARD_VERTICAL_PADDING + header + rows * ROW_HEIGHT);
        const QRectF inner = b.box.adjusted(10, CARD_VERTICAL_PADDING, -10, -CARD_VERTICAL_PADDING);
        const double captionH = header - QuickPanelMetrics::sectionHeaderGap;
        b.captionRect = QRectF(inner.left() + 1, inner.top(), textWidth(F::quickSection(), caption) + 2, captionH);
        const double moreW = 6 + textWidth(F::quickLink(), QuickPanelView::moreText(count)) + 2 + 10;
        const double moreH = std::min(captionH, 20.0);
        b.more = QRectF(inner.right() - 1 - moreW, inner.top() + (captionH - moreH) / 2, moreW, moreH);
        if (meetings) {
            const QString label = QuickPanelView::recordText(st.meetingRecording);
            const double recordW = 9 + 6 + 5 + textWidth(F::quickRecord(), label) + 9;
            b.record = QRectF(inner.center().x() - recordW / 2, inner.top(), recordW, 28);
        }
        double rowY = inner.top() + header;
        for (int i = 0; i < std::min<int>(ROWS_SHOWN, items.size()); ++i, rowY += ROW_HEIGHT) {
            b.rows.push_back(QRectF(inner.left(), rowY, inner.width(), ROW_HEIGHT));
            b.texts << shortened(items[i]);
        }
        if (items.isEmpty()) b.rows.push_back(QRectF(inner.left(), rowY, inner.width(), ROW_HEIGHT));
        l.capTops[kind] = inner.top();
        y = b.box.bottom() + CARD_GAP;
        l.blocks.push_back(std::move(b));
    };
    QStringList cloud, clips, meetings;
    for (const auto& item : st.cloudActions) cloud << item.title;
    for (const auto& clip : st.clips) clips << clip.text;
    for (const auto& row : st.meetingRows) meetings << row.title;
    const auto title = &QuickPanelState::sectionTitle;
    block(PanelKind::history, title(PanelKind::history), int(st.history.size()), st.history, QStringLiteral("mic"));
    block(PanelKind::cloudActions, title(PanelKind::cloudActions), int(st.cloudActions.size()), cloud,
          QStringLiteral("sparkles"));
    block(PanelKind::clips, title(PanelKind::clips), int(st.clips.size()), clips, QStringLiteral("doc.on.clipboard"));
    block(PanelKind::meetings, title(PanelKind::meetings), st.meetings, meetings, QStringLiteral("text.document"));
    if (!st.savedTime.isEmpty()) {
        l.saved = QRectF(1, y, CARD_WIDTH - 2, SAVED_TIME_HEIGHT);
        y += SAVED_TIME_HEIGHT;
    }
    l.foot = QRectF(0, y, CARD_WIDTH, FOOTER_HEIGHT);
    const QString settingsTitle = L(QStringLiteral("menu.prefs"), QStringLiteral("Настройки…"));
    const double settingsW = 10 + 16 + 5 + textWidth(F::quickFooter(), settingsTitle) + 10;
    l.settings = QRectF(10, y + 5, settingsW, FOOT_BUTTON_HEIGHT);
    l.quit = QRectF(CARD_WIDTH - 10 - QUIT_MIN_WIDTH, y + 5, QUIT_MIN_WIDTH, FOOT_BUTTON_HEIGHT);
    l.cardHeight = y + FOOTER_HEIGHT;
    if (bandH_ >= WaterLens::HEIGHT)
        l.lens = QRectF(CARD_WIDTH - BAND_SIDE_PADDING - WaterLens::WIDTH, bandH_ / 2 - WaterLens::HEIGHT / 2,
                        WaterLens::WIDTH, WaterLens::HEIGHT);

    // Clickable places in view coordinates; the caption tops stay in the card's.
    const QPointF at(SIDE_PADDING, 0);
    using T = QuickPanelHit::Target;
    if (l.lens) l.hits.push_back({T::lens, std::nullopt, -1, l.lens->translated(at)});
    if (l.resume) l.hits.push_back({T::resumeOnboarding, std::nullopt, -1, l.resume->translated(at)});
    if (l.hintClose) l.hits.push_back({T::dismissHint, std::nullopt, -1, l.hintClose->translated(at)});
    for (const Block& b : l.blocks) {
        if (b.record) l.hits.push_back({T::record, b.kind, -1, b.record->translated(at)});
        l.hits.push_back({T::more, b.kind, -1, b.more.translated(at)});
        for (int i = 0; i < b.texts.size(); ++i) l.hits.push_back({T::row, b.kind, i, b.rows[size_t(i)].translated(at)});
    }
    if (l.saved) l.hits.push_back({T::savedTime, std::nullopt, -1, l.saved->adjusted(0, 5, 0, -6).translated(at)});
    l.hits.push_back({T::settings, std::nullopt, -1, l.settings.translated(at)});
    l.hits.push_back({T::quit, std::nullopt, -1, l.quit.translated(at)});
    return l;
}

QString QuickPanelView::moreText(int count) {
    return L(QStringLiteral("panel.more"), QStringLiteral("Все %1$@"), {QString::number(count)});
}

QString QuickPanelView::recordText(bool recording) {
    return recording ? L(QStringLiteral("panel.record.stop"), QStringLiteral("Остановить запись"))
                     : L(QStringLiteral("panel.record.start"), QStringLiteral("Начать запись"));
}

QString QuickPanelView::toolTip(const QuickPanelHit& hit) {
    using T = QuickPanelHit::Target;
    switch (hit.target) {
    case T::lens: return L(QStringLiteral("panel.tip.lens"), QStringLiteral("Присутствие и внешний вид"));
    case T::dismissHint: return L(QStringLiteral("panel.tip.dismissHint"), QStringLiteral("Скрыть подсказку"));
    case T::savedTime: return L(QStringLiteral("stats.sidebar.open"), QStringLiteral("Открыть статистику"));
    case T::quit: return L(QStringLiteral("panel.tip.quit"), QStringLiteral("Выйти из Ondrix"));
    default: return {};
    }
}

QString QuickPanelView::placeName(const Layout& l, const QuickPanelHit& hit) const {
    using T = QuickPanelHit::Target;
    const auto block = [&l, &hit]() -> const Block* {
        for (const Block& b : l.blocks)
            if (hit.kind && b.kind == *hit.kind) return &b;
        return nullptr;
    };
    switch (hit.target) {
    case T::row:
        if (const Block* b = block(); b && hit.index >= 0 && hit.index < b->texts.size()) return b->texts[hit.index];
        return {};
    case T::more:
        if (const Block* b = block()) return b->caption + QStringLiteral(": ") + moreText(b->count);
        return {};
    case T::record: return recordText(state_.meetingRecording);
    case T::resumeOnboarding: return L(QStringLiteral("onboard.resume"), QStringLiteral("Продолжить настройку Ondrix"));
    case T::settings: return L(QStringLiteral("menu.prefs"), QStringLiteral("Настройки…"));
    default: return toolTip(hit);
    }
}

std::optional<QuickPanelHit> QuickPanelView::hitAt(QPointF at) const {
    const Layout l = layout();
    // Only what the unfold has uncovered takes clicks.
    if (!outline().contains(at)) return std::nullopt;
    for (const QuickPanelHit& hit : l.hits)
        if (hit.rect.contains(at)) return hit;
    return std::nullopt;
}

QSizeF QuickPanelView::fittingSize() const {
    return {CARD_WIDTH + 2 * SIDE_PADDING, layout().cardHeight + PANEL_PAD_BOTTOM};
}

QRectF QuickPanelView::cardRect() const { return {SIDE_PADDING, 0, CARD_WIDTH, layout().cardHeight}; }

UnfoldShape QuickPanelView::unfoldShape() const {
    UnfoldShape shape;
    shape.t = driver_.t();
    shape.bandH = bandH_;
    shape.entryW = QuickPanel::panelUnfoldEntryWidth(notchW_, placement_);
    shape.opensUpward = isCorner(placement_);
    shape.horizontalAnchor = anchorOf(placement_);
    return shape;
}

QRectF QuickPanelView::drawnArea() const {
    const double reach = 3 * SHADOW_RADIUS + SHADOW_OFFSET + 2;
    return outline().boundingRect().adjusted(-reach, -reach, reach, reach) & QRectF(QPointF(0, 0), fittingSize());
}

QPainterPath QuickPanelView::outline() const {
    const QRectF card = cardRect();
    return unfoldShape().path(QRectF(QPointF(0, 0), card.size())).translated(card.topLeft());
}

std::optional<QFont> QuickPanelView::brandFont(double bandH) {
    const QFont full = F::quickBrand();
    const auto fits = [bandH](const QFont& f) {
        return QFontMetricsF(f).tightBoundingRect(QStringLiteral("Ondrix")).height() <= bandH - 2;
    };
    if (fits(full)) return full;
    // Smaller by a pixel (or half a point) a step, down to 6 pixels (or 5 points); the first
    // step that fits, else the last. Each size measured loads a face of that size: the steps are
    // halved rather than walked, which loaded a score of them where the band is thin or missing.
    const bool pixels = full.pixelSize() > 0;
    const double start = pixels ? full.pixelSize() : full.pointSizeF(), step = pixels ? 1 : 0.5;
    const int last = std::max(0, int(std::ceil((start - (pixels ? 6 : 5)) / step)));
    const auto sized = [&](int k) {
        QFont f = full;
        if (pixels) f.setPixelSize(int(start) - k);
        else f.setPointSizeF(start - k * step);
        return f;
    };
    // `over` is a step known too large; `fit` one known to fit, or the last, not yet measured.
    int over = 0, fit = last;
    bool measured = false;
    while (fit - over > 1) {
        const int mid = (over + fit) / 2;
        if (fits(sized(mid))) fit = mid, measured = true;
        else over = mid;
    }
    if (fit == over || (!measured && !fits(sized(fit)))) return std::nullopt;
    return sized(fit);
}

void QuickPanelView::paintContent(QPainter& p, const Water& w, const Layout& l,
                                  const std::optional<QuickPanelHit>& hovered, bool lensLive, int only) const {
    const bool whole = only == WHOLE;
    const auto drawn = [&](int part) { return whole || only == part; };
    const QRectF card(SIDE_PADDING, 0, CARD_WIDTH, l.cardHeight);
    // Its two glows are radial gradients over the whole card: painted at every frame of the
    // unfold they were a good part of what opening the panel cost.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize waterPixels = (card.size() * dpr).toSize();
    if (drawn(BASE) && (water_.size() != waterPixels || water_.devicePixelRatio() != dpr || waterDark_ != w.dark)) {
        water_ = QImage(waterPixels, QImage::Format_ARGB32_Premultiplied);
        water_.setDevicePixelRatio(dpr);
        water_.fill(Qt::transparent);
        QPainter wp(&water_);
        paintWaterCard(wp, QRectF(QPointF(0, 0), card.size()), w, 1);
        waterDark_ = w.dark;
    }
    if (drawn(BASE)) p.drawImage(card.topLeft(), water_);
    p.save();
    p.translate(card.topLeft());
    auto isHovered = [&](QuickPanelHit::Target target, std::optional<PanelKind> kind = std::nullopt, int index = -1) {
        return hovered && hovered->target == target && hovered->kind == kind && hovered->index == index;
    };
    // The band: black, the name at the left, the lens that opens the appearance settings.
    const QRectF band(0, 0, CARD_WIDTH, bandH_);
    if (drawn(BASE)) {
        p.fillRect(band, Water::band());
        // A band too low for the name at any size (no panel at the screen's top) shows none: a
        // speck of a name would stand over the card's content.
        if (const auto font = brandFont(bandH_)) {
            p.setFont(*font);
            p.setPen(srgb(0.796, 0.831, 0.843));
            p.drawText(band.adjusted(BAND_SIDE_PADDING, 0, -BAND_SIDE_PADDING, 0),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, QStringLiteral("Ondrix"));
        }
        if (l.lens) WaterLens::paint(p, *l.lens, lensLive);
    }

    const double t = driver_.t();
    // A part painted alone is a layer at its place at rest; the unfold moves and fades it.
    const auto revealed = [&](int i) { return whole ? reveal(i, t) : std::pair{1.0, 0.0}; };
    const QuickPanelState& st = state_;
    if (l.notice && drawn(NOTICE)) {
        const auto [opacity, dy] = revealed(0);
        p.setOpacity(opacity);
        p.setBrush(Water::notice());
        p.setPen(Qt::NoPen);
        p.setFont(F::sec());
        // The dot stands by the first line.
        p.drawEllipse(QRectF(l.notice->left(), l.notice->top() + 11 - 3.5 + dy, 7, 7));
        p.setPen(w.dim());
        const QRectF line = l.notice->adjusted(14, 0, 0, 0).translated(0, dy);
        p.drawText(line, Qt::AlignVCenter | Qt::TextWordWrap, st.shownNotice());
        p.setOpacity(1);
    }
    if (l.resume && drawn(BASE)) {
        const QColor ink = w.dark ? srgb(0.667, 0.796, 0.91) : srgb(0.184, 0.416, 0.608);
        roundedBox(p, *l.resume, 11, alpha(w.sky(), w.dark ? 0.24 : 0.15), alpha(Water::meniscus(), w.dark ? 0.28 : 0.48),
                   0.7);
        const QRectF inner = l.resume->adjusted(12, 0, -12, 0);
        Symbols::paint(p, QRectF(inner.left(), inner.center().y() - 8, 16, 16),
                       QStringLiteral("arrow.up.left.and.arrow.down.right"), ink);
        p.setFont(F::quickFooter());
        p.setPen(ink);
        p.drawText(inner.adjusted(25, 0, -20, 0), Qt::AlignVCenter,
                   L(QStringLiteral("onboard.resume"), QStringLiteral("Продолжить настройку Ondrix")));
        Symbols::paint(p, QRectF(inner.right() - 11, inner.center().y() - 5.5, 11, 11), QStringLiteral("chevron.right"), ink);
    }
    if (l.hint && drawn(BASE)) {
        roundedBox(p, *l.hint, 11, w.fill(), w.line(), 0.5);
        const std::array<std::pair<QString, QString>, 2> keys{
            std::pair{L(QStringLiteral("panel.hint.dictation"), QStringLiteral("Диктовка")), st.dictationKeyTitle},
            std::pair{L(QStringLiteral("panel.hint.command"), QStringLiteral("Команда")), st.commandKeyTitle}};
        for (size_t i = 0; i < keys.size(); ++i) {
            const QRectF key = l.hintKeys[i];
            roundedBox(p, key, 8, QColor(255, 255, 255, int(0.018 * 255)), alpha(w.line(), 0.7), 0.5);
            const QRectF cap(key.left() + 5, key.center().y() - 13, 25, 26);
            roundedBox(p, cap, 7, QColor(255, 255, 255, int(0.035 * 255)), w.line(), 0.5);
            const QString glyph = keycapGlyph(keys[i].second);
            QFont capFont = F::quickKeycap();
            // A word on the cap, not a glyph: it shrinks to fit.
            while (capFont.pointSizeF() > 6 && textWidth(capFont, glyph) > cap.width() + 8)
                capFont.setPointSizeF(capFont.pointSizeF() - 1);
            p.setFont(capFont);
            p.setPen(w.acc());
            p.drawText(cap.adjusted(-4, 0, 4, 0), Qt::AlignCenter, glyph);
            const QRectF text(cap.right() + 5, key.top() + 3, key.right() - cap.right() - 10, key.height() - 6);
            p.setFont(F::quickShortcut());
            p.setPen(w.quickText());
            p.drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                       keys[i].first);
            p.setFont(F::quickHint());
            p.setPen(w.quickTertiary());
            p.drawText(QRectF(text.left(), text.center().y() + 1, text.width(), text.height() / 2),
                       Qt::AlignLeft | Qt::AlignTop, keys[i].second);
        }
        Symbols::paint(p, l.hintClose->adjusted(8, 8, -8, -8), QStringLiteral("xmark"), w.quickTertiary());
    }
    for (size_t i = 0; i < l.blocks.size(); ++i) {
        if (!drawn(FIRST_BLOCK + int(i))) continue;
        const Block& b = l.blocks[i];
        const auto [opacity, dy] = revealed(int(i));
        p.setOpacity(opacity);
        p.save();
        p.translate(0, dy);
        roundedBox(p, b.box, BLOCK_RADIUS, w.fill(), w.line(), 0.5);
        p.setFont(F::quickSection());
        p.setPen(w.quickHeading());
        p.drawText(b.captionRect.adjusted(0, 0, 20, 0), Qt::AlignVCenter | Qt::AlignLeft, b.caption);
        if (st.flyout == b.kind) roundedBox(p, b.more, 5, w.hover(), Qt::transparent, 0);
        p.setFont(F::quickLink());
        p.setPen(w.acc());
        p.drawText(b.more.adjusted(6, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, QuickPanelView::moreText(b.count));
        Symbols::paint(p, QRectF(b.more.right() - 10, b.more.center().y() - 5, 10, 10), QStringLiteral("chevron.right"),
                       w.acc());
        if (b.record) {
            QPainterPath capsule;
            capsule.addRoundedRect(*b.record, 14, 14);
            p.fillPath(capsule, w.fill());
            p.strokePath(capsule, QPen(w.line(), 0.5));
            p.setPen(Qt::NoPen);
            p.setBrush(st.meetingRecording ? w.warn() : w.acc());
            p.drawEllipse(QRectF(b.record->left() + 9, b.record->center().y() - 3, 6, 6));
            p.setFont(F::quickRecord());
            p.setPen(w.quickHeading());
            p.drawText(b.record->adjusted(20, 0, -9, 0), Qt::AlignVCenter,
                       QuickPanelView::recordText(st.meetingRecording));
        }
        if (b.texts.isEmpty()) {
            p.setFont(F::quickRow());
            p.setPen(w.quickMetadata());
            p.drawText(b.rows.front().adjusted(7, 0, -7, 0), Qt::AlignVCenter, L(QStringLiteral("panel.empty"), QStringLiteral("пока пусто")));
        }
        for (int r = 0; r < b.texts.size(); ++r) {
            const QRectF row = b.rows[size_t(r)];
            if (isHovered(QuickPanelHit::Target::row, b.kind, r))
                roundedBox(p, row, HoverRowModel::cornerRadius, w.hover(), Qt::transparent, 0);
            Symbols::paint(p, QRectF(row.left() + 7, row.center().y() - 7, 16, 14), b.symbol, w.quickMetadata());
            p.setFont(F::quickRow());
            p.setPen(w.quickText());
            p.drawText(row.adjusted(7 + 16 + 8, 0, -7, 0), Qt::AlignVCenter, b.texts[r]);
        }
        p.restore();
        p.setOpacity(1);
    }
    if (l.saved && drawn(BASE)) {
        const QRectF s = *l.saved;
        p.fillRect(QRectF(s.left() + 9, s.top(), s.width() - 18, 0.5), alpha(w.line(), 0.8));
        const QRectF button(s.left(), s.top() + 5, s.width(), QuickPanelMetrics::savedTimeMinHeight);
        if (isHovered(QuickPanelHit::Target::savedTime)) roundedBox(p, button, 7, w.hover(), Qt::transparent, 0);
        p.setFont(F::quickMeta());
        const double textW = textWidth(F::quickMeta(), st.savedTime);
        const double rowW = 14 + 7 + textW;
        const double x0 = button.center().x() - rowW / 2;
        Symbols::paint(p, QRectF(x0, button.center().y() - 7, 14, 14), QStringLiteral("hourglass"), w.acc());
        p.setPen(w.quickMetadata());
        p.drawText(QRectF(x0 + 21, button.top(), textW + 2, button.height()), Qt::AlignVCenter, st.savedTime);
        Symbols::paint(p, QRectF(button.right() - 9 - 10, button.center().y() - 5, 10, 10), QStringLiteral("chevron.right"),
                       alpha(w.acc(), 0.86));
    }
    if (drawn(FOOT)) {
        const auto [opacity, dy] = revealed(4);
        p.setOpacity(opacity);
        p.save();
        p.translate(0, dy);
        QLinearGradient sky(l.foot.topLeft(), l.foot.bottomLeft());
        sky.setColorAt(0, Qt::transparent);
        sky.setColorAt(1, alpha(w.sky(), w.dark ? 0.16 : 0.08));
        p.fillRect(l.foot, QColor(255, 255, 255, int(0.022 * 255)));
        p.fillRect(l.foot, sky);
        struct Foot {
            QRectF rect;
            QString icon, title;
            bool accent;
        };
        for (const Foot& f : {Foot{l.settings, QStringLiteral("gearshape"),
                                   L(QStringLiteral("menu.prefs"), QStringLiteral("Настройки…")), true},
                              Foot{l.quit, QStringLiteral("power"), QString(), false}}) {
            const QColor ink = f.accent ? (w.dark ? srgb(0.49, 0.878, 0.863) : w.acc())
                                        : (w.dark ? srgb(0.663, 0.718, 0.737) : w.dim());
            const double hover = isHovered(f.accent ? QuickPanelHit::Target::settings : QuickPanelHit::Target::quit) ? 1.6 : 1;
            roundedBox(p, f.rect, 8, f.accent ? alpha(w.acc(), 0.18 * hover) : QColor(255, 255, 255, int(0.04 * hover * 255)),
                       f.accent ? alpha(w.acc(), 0.42) : alpha(w.quickMetadata(), 0.16), 0.5);
            const double pad = f.title.isEmpty() ? 9 : 10;
            const QRectF icon(f.title.isEmpty() ? f.rect.center().x() - 8 : f.rect.left() + pad, f.rect.center().y() - 8, 16, 16);
            Symbols::paint(p, icon, f.icon, ink);
            if (!f.title.isEmpty()) {
                p.setFont(F::quickFooter());
                p.setPen(ink);
                p.drawText(QRectF(icon.right() + 5, f.rect.top(), f.rect.right() - icon.right() - 5, f.rect.height()),
                           Qt::AlignVCenter, f.title);
            }
        }
        p.restore();
        p.setOpacity(1);
    }
    // The meniscus runs with the unfolding edge and fades at the end of the opening.
    const double meniscusOpacity = UnfoldDriver::meniscusOpacity(t, driver_.closing());
    if (meniscusOpacity > 0 && drawn(MENISCUS)) {
        const double my = meniscusOffset(t, bandH_, l.cardHeight, placement_);
        QLinearGradient line(0, 0, CARD_WIDTH, 0);
        line.setColorAt(0, Qt::transparent);
        line.setColorAt(0.25, alpha(Water::meniscus(), 0.75));
        line.setColorAt(0.5, alpha(w.warm(), 0.9));
        line.setColorAt(0.75, alpha(Water::meniscus(), 0.75));
        line.setColorAt(1, Qt::transparent);
        p.setOpacity(meniscusOpacity);
        p.fillRect(QRectF(0, my, CARD_WIDTH, 2), line);
        p.setOpacity(1);
    }
    p.restore();
}

QString QuickPanelView::lookKey(const Layout& l, bool dark, double pixelRatio,
                                const std::optional<QuickPanelHit>& hovered, bool lensLive) const {
    const QuickPanelState& st = state_;
    QStringList parts{QString::number(dark), QString::number(pixelRatio), QString::number(lensLive),
                      QString::number(l.cardHeight), L(QStringLiteral("menu.prefs"), QStringLiteral("Настройки…"))};
    if (hovered)
        parts << QStringLiteral("h%1/%2/%3").arg(int(hovered->target)).arg(hovered->kind ? int(*hovered->kind) : -1).arg(hovered->index);
    if (l.notice) parts << st.shownNotice();
    if (l.resume) parts << QStringLiteral("resume");
    if (l.hint) parts << st.dictationKeyTitle << st.commandKeyTitle;
    for (const Block& b : l.blocks) {
        parts << b.caption << QString::number(b.count) << QString::number(st.flyout == b.kind) << b.texts.join(QChar(1));
        if (b.record) parts << QString::number(st.meetingRecording);
    }
    parts << st.savedTime;
    return parts.join(QChar(2));
}

void QuickPanelView::prepareLayers(const Water& w, const Layout& l, double pixelRatio,
                                   const std::optional<QuickPanelHit>& hovered, bool lensLive, const QString& key) const {
    if (key == layersKey_) return;
    layersKey_ = key;
    // A layer is painted again in the memory of one of the same size, if the last layers had
    // one: a fresh picture is mapped anew and faults in every page as it is cleared, which is
    // what making the layers cost each time the panel opened on something new.
    std::vector<Layer> before = std::move(layers_);
    layers_.clear();
    const QRectF card(SIDE_PADDING, 0, CARD_WIDTH, l.cardHeight);
    // Each layer starts on a whole device pixel, so that its painting falls on the pixels the
    // whole card's painting would.
    const auto layer = [&](int part, QRectF logical) {
        const QRect pixels = QRectF(logical.topLeft() * pixelRatio, logical.size() * pixelRatio).toAlignedRect();
        const QSize size = pixels.size().expandedTo(QSize(1, 1));
        Layer made;
        made.part = part;
        made.at = QPointF(pixels.topLeft()) / pixelRatio;
        const auto same =
            std::find_if(before.begin(), before.end(), [&size](const Layer& old) { return old.image.size() == size; });
        if (same != before.end()) made.image = std::exchange(same->image, QImage());
        else made.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        made.image.setDevicePixelRatio(pixelRatio);
        std::memset(made.image.bits(), 0, size_t(made.image.sizeInBytes()));
        QPainter p(&made.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(-made.at);
        paintContent(p, w, l, hovered, lensLive, part);
        p.end();
        layers_.push_back(std::move(made));
    };
    layer(BASE, card);
    const QPointF at = card.topLeft();
    if (l.notice) layer(NOTICE, l.notice->adjusted(-2, -2, 2, 2).translated(at));
    for (size_t i = 0; i < l.blocks.size(); ++i) layer(FIRST_BLOCK + int(i), l.blocks[i].box.adjusted(-1, -1, 1, 1).translated(at));
    layer(FOOT, l.foot.adjusted(0, -1, 0, 1).translated(at));
}

void QuickPanelView::prepareAhead(double pixelRatio, bool dark, bool lensLive, bool shaped) const {
    const Layout l = layout();
    prepareLayers(Water{dark}, l, pixelRatio, std::nullopt, lensLive, lookKey(l, dark, pixelRatio, std::nullopt, lensLive));
    // A frame drawn now makes the frame's pictures at their size. A panel never opened stands
    // unfolded, and that frame is the one the unfold's last frame shows: kept in memory of its
    // own, so that the first frame need not copy it out of the way.
    const QImage frame = render(pixelRatio, dark, std::nullopt, lensLive, std::nullopt, shaped);
    if (driver_.t() >= 1 && !driver_.closing() && rest_.constBits() == outBuffer_.image.constBits()) rest_ = frame.copy();
}

namespace {

// The card's soft shadow, in device pixels: the Gaussian blur of a rectangle is the product
// of its two blurred edges, and a rounded corner is the rectangle less a small piece at the
// corner, whose blur is its area times the Gaussian at its centre. No picture is blurred.
struct Shadow {
    QRectF rect;
    double radius = 0;
    bool roundTop = false;
    double sigma = 1;
    QColor colour;
};

// The hairline drawn along the card's outline, in points.
constexpr double HAIRLINE_WIDTH = 0.5;

// How much of the pixel [x0, x1) x [y0, y1) lies between a corner at (cx, cy) and its curve,
// the corner's sides running towards -sx and -sy. From the corner, at u across and v down in
// radii, the curve is sqrt(u) + sqrt(v) = 1; what lies short of it is summed over eight strips.
double notchIn(double x0, double x1, double y0, double y1, double cx, double cy, double r, int sx, int sy) {
    const double ua = std::max(0.0, (sx > 0 ? cx - x1 : x0 - cx) / r), ub = std::min(1.0, (sx > 0 ? cx - x0 : x1 - cx) / r);
    const double va = std::max(0.0, (sy > 0 ? cy - y1 : y0 - cy) / r), vb = (sy > 0 ? cy - y0 : y1 - cy) / r;
    if (ua >= ub || va >= vb || va >= 1) return 0;
    // The curve falls as it goes across: a pixel whose nearest point to the corner lies beyond
    // it has nothing cut away, one whose farthest lies short of it is cut whole.
    if (std::sqrt(ua) + std::sqrt(va) >= 1) return 0;
    if (std::sqrt(ub) + std::sqrt(std::min(vb, 1.0)) < 1) return (ub - ua) * (std::min(vb, 1.0) - va) * r * r;
    constexpr int STRIPS = 8;
    const double du = (ub - ua) / STRIPS;
    double sum = 0;
    for (int i = 0; i < STRIPS; ++i) {
        const double gap = 1 - std::sqrt(ua + (i + 0.5) * du);
        sum += std::max(0.0, std::min(gap * gap, vb) - va);
    }
    return sum * du * r * r;
}

// The part of the pixel at (x, y) that the outline covers, 0 to 1.
double coveredBy(const RoundedOutline& o, int x, int y) {
    const double across = std::min(x + 1.0, o.right) - std::max(double(x), o.left);
    const double down = std::min(y + 1.0, o.bottom) - std::max(double(y), o.top);
    if (across <= 0 || down <= 0) return 0;
    double a = across * down;
    const double x1 = x + 1.0, y1 = y + 1.0, r = o.radius;
    // Only a pixel beside a corner has some of it cut away.
    const bool low = r > 0 && y1 > o.bottom - r, high = r > 0 && o.roundTop && y < o.top + r;
    if (!low && !high) return a;
    const bool right = x1 > o.right - r, left = x < o.left + r;
    if (low && right) a -= notchIn(x, x1, y, y1, o.right, o.bottom, r, 1, 1);
    if (low && left) a -= notchIn(x, x1, y, y1, o.left, o.bottom, r, -1, 1);
    if (high && right) a -= notchIn(x, x1, y, y1, o.right, o.top, r, 1, -1);
    if (high && left) a -= notchIn(x, x1, y, y1, o.left, o.top, r, -1, -1);
    return std::clamp(a, 0.0, 1.0);
}

// The premultiplied colour at coverage s (of 255) laid over a pixel.
QRgb over(QRgb colour, int s, QRgb under) {
    const int a = qAlpha(colour) * s / 255, keep = 255 - a;
    return qRgba(qRed(colour) * s / 255 + qRed(under) * keep / 255, qGreen(colour) * s / 255 + qGreen(under) * keep / 255,
                 qBlue(colour) * s / 255 + qBlue(under) * keep / 255, a + qAlpha(under) * keep / 255);
}

// Lays the black shadow's pixels from..to (of a row at vertical strength `down`, corner pieces
// `corners`) four at a time and says where it stopped; the rest is left to the caller. Each
// figure is worked out in the order the single-pixel path uses, so the pixels are the same.
int blackShadow(QRgb* line, int from, int to, float down, float corners, float alpha, const float* across,
                const float* sides) {
    int x = from;
#if defined(__SSE2__)
    const __m128 d = _mm_set1_ps(down), c = _mm_set1_ps(corners), a = _mm_set1_ps(alpha), full = _mm_set1_ps(255),
                 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    const __m128i most = _mm_set1_epi32(255);
    for (; x + 4 <= to; x += 4) {
        const __m128 under = _mm_sub_ps(_mm_mul_ps(d, _mm_loadu_ps(across + x)), _mm_mul_ps(c, _mm_loadu_ps(sides + x)));
        __m128i s = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(under, a), full), half));
        const __m128i over = _mm_cmpgt_epi32(s, most);
        s = _mm_or_si128(_mm_andnot_si128(over, s), _mm_and_si128(over, most));
        const __m128i shown = _mm_castps_si128(_mm_cmpgt_ps(under, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), _mm_and_si128(_mm_slli_epi32(s, 24), shown));
    }
#else
    (void)line, (void)to, (void)down, (void)corners, (void)alpha, (void)across, (void)sides;
#endif
    return x;
}

// Finishes the card's picture in place, in device pixels: `out` holds the card's whole
// picture; what the outline leaves out is cleared and its antialiased edge kept in proportion
// to the outline's coverage (`mask`), the shadow is laid under what is left, but never under
// the card itself, and the hairline (`edge`) over it all. The pixels inside `covered` are the
// card's own and stay as they are; outside `outlined` neither picture has any coverage, so
// only the shadow is there. Done by hand rather than by compositing pictures: the painter
// hands a composition of this many lines to its thread pool, and waking those threads cost
// more than the work itself.
void finishCard(QImage& out, const QImage& mask, const QImage& edge, const QColor& edgeColour,
                const std::optional<Shadow>& shadow, const QRectF& shown, const QRectF& covered, const QRect& outlined) {
    const int w = out.width(), h = out.height();
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    double k = 0, norm = 0, piece = 0, in = 0, sigma = 1;
    // Per column: the blurred edges across, and the two corner pieces' Gaussians summed.
    std::vector<float> across, sides;
    // An edge blurred, at d from it, and the Gaussian at d. Most rows and columns lie far inside
    // the card, where the one is whole and the other nothing to a float's precision: neither is
    // worked out there. Worked out everywhere at every frame, they cost more than the rest of
    // the shadow.
    const auto blurredEdge = [&k](double d) { return std::abs(d * k) >= 4.5 ? std::copysign(1.0, d) : std::erf(d * k); };
    const auto bell = [&sigma](double d) { return std::abs(d) >= 7 * sigma ? 0.0 : std::exp(-d * d / (2 * sigma * sigma)); };
    if (shadow) {
        const QRectF& r = shadow->rect;
        sigma = shadow->sigma;
        const double reach = 3 * sigma;
        x0 = std::max(0, int(std::floor(r.left() - reach)));
        x1 = std::min(w, int(std::ceil(r.right() + reach)));
        y0 = std::max(0, int(std::floor(r.top() - reach)));
        y1 = std::min(h, int(std::ceil(r.bottom() + reach)));
        k = 1 / (sigma * std::sqrt(2.0));
        norm = 1 / (sigma * std::sqrt(2 * std::numbers::pi));
        // The piece a corner lacks, between the corner and its curve, has a sixth of the radius
        // squared in area, its centre a fifth of the radius in from the corner on each side.
        piece = shadow->radius * shadow->radius / 6;
        in = shadow->radius / 5;
        across.assign(size_t(w), 0);
        sides.assign(size_t(w), 0);
        for (int x = x0; x < x1; ++x) {
            const double c = x + 0.5;
            across[size_t(x)] = float(0.5 * (blurredEdge(c - r.left()) - blurredEdge(c - r.right())));
            sides[size_t(x)] = float(norm * (bell(c - (r.left() + in)) + bell(c - (r.right() - in))));
        }
    }
    const QColor colour = shadow ? shadow->colour : QColor(Qt::transparent);
    const float alpha = float(colour.alphaF()), red = float(colour.redF()), green = float(colour.greenF()),
                blue = float(colour.blueF());
    const QRgb hairline = qPremultiply(edgeColour.rgba());
    // The shadow's colour at each coverage, premultiplied.
    std::array<QRgb, 256> shade{};
    for (int a = 1; a < 256; ++a)
        shade[size_t(a)] = qRgba(qRound(red * a), qRound(green * a), qRound(blue * a), a);
    // A black shadow's colour at coverage a is a in the alpha byte alone: computed four pixels at
    // a time, the same figures as the table's.
    const bool black = red == 0 && green == 0 && blue == 0;
    // Outside the painted part and the shadow's reach everything is clear already.
    const QRect painted = shown.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(0, 0, w, h);
    const int rowFrom = shadow && y0 < y1 ? std::min(y0, painted.top()) : painted.top();
    const int rowTo = shadow && y0 < y1 ? std::max(y1 - 1, painted.bottom()) : painted.bottom();
    const int columnFrom = shadow && x0 < x1 ? std::min(x0, painted.left()) : painted.left();
    const int columnTo = shadow && x0 < x1 ? std::max(x1, painted.right() + 1) : painted.right() + 1;
    // The last stretch the shadow alone filled on each side of the card, and where.
    struct Stretch {
        int from = 0, to = 0;
        float down = 0, corners = 0;
        const QRgb* line = nullptr;
    };
    Stretch leftOf, rightOf;
    for (int y = std::max(0, rowFrom); y <= std::min(h - 1, rowTo); ++y) {
        const bool shaded = shadow && y >= y0 && y < y1;
        float down = 0, corners = 0;
        if (shaded) {
            const QRectF& r = shadow->rect;
            const double c = y + 0.5;
            down = float(0.5 * (blurredEdge(c - r.top()) - blurredEdge(c - r.bottom())));
            corners = float(piece * norm * bell(c - (r.bottom() - in)));
            if (shadow->roundTop) corners += float(piece * norm * bell(c - (r.top() + in)));
        }
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* cover = mask.constScanLine(y);
        const uchar* stroke = edge.constScanLine(y);
        const int begin = std::max(0, columnFrom);
        const int end = std::min(w, columnTo);
        // The shadow's own pixel where nothing of the card lies (in its reach on a shaded row).
        const auto shadowAt = [&](int x) -> QRgb {
            const float under = down * across[size_t(x)] - corners * sides[size_t(x)];
            return under > 0 ? shade[size_t(std::min(255, int(under * alpha * 255 + 0.5f)))] : 0;
        };
        // The shadow alone, in one tight pass: most of what is painted around the card. A
        // stretch worked out for a row before with the same figures (every row beside the card's
        // straight sides) is copied from it.
        const auto shadowOnly = [&](int from, int to, Stretch& last) {
            if (from >= to) return;
            if (last.line && last.from == from && last.to == to && last.down == down && last.corners == corners) {
                std::memcpy(line + from, last.line + from, size_t(to - from) * sizeof(QRgb));
                return;
            }
            const int a = shaded ? std::clamp(x0, from, to) : to, b = shaded ? std::clamp(x1, a, to) : to;
            std::fill(line + from, line + a, QRgb(0));
            int x = a;
            if (black) x = blackShadow(line, x, b, down, corners, alpha, across.data(), sides.data());
            for (; x < b; ++x) line[x] = shadowAt(x);
            std::fill(line + b, line + to, QRgb(0));
            last = Stretch{from, to, down, corners, line};
        };
        if (y < outlined.top() || y > outlined.bottom()) {
            shadowOnly(begin, end, leftOf);
            continue;
        }
        const int from = std::clamp(outlined.left(), begin, end), to = std::clamp(outlined.right() + 1, from, end);
        shadowOnly(begin, from, leftOf);
        shadowOnly(to, end, rightOf);
        int skipFrom = to, skipTo = to;
        if (y >= covered.top() && y + 1 <= covered.bottom()) {
            skipFrom = std::clamp(int(std::ceil(covered.left())), from, to);
            skipTo = std::clamp(int(std::floor(covered.right())), skipFrom, to);
        }
        for (int x = from; x < to; ++x) {
            if (x == skipFrom) {
                x = skipTo;
                if (x >= to) break;
            }
            const int m = cover[x];
            QRgb card = line[x];
            // Most pixels lie outside the card, where only the shadow is.
            if (m == 0 && !stroke[x]) {
                if (!shaded || x < x0 || x >= x1) {
                    line[x] = 0;
                    continue;
                }
                line[x] = shadowAt(x);
                continue;
            }
            if (m == 255) {
                if (const int s = stroke[x]) line[x] = over(hairline, s, card);
                continue;
            }
            if (m == 0) card = 0;
            else if (card)
                card = qRgba(qRed(card) * m / 255, qGreen(card) * m / 255, qBlue(card) * m / 255, qAlpha(card) * m / 255);
            if (shaded && x >= x0 && x < x1) {
                const size_t i = size_t(x);
                const float under = std::clamp(down * across[i] - corners * sides[i], 0.0f, 1.0f) * alpha *
                                    (1 - m / 255.0f) * (1 - qAlpha(card) / 255.0f);
                if (under >= 0.5f / 255)
                    card = qRgba(qRed(card) + qRound(red * under * 255), qGreen(card) + qRound(green * under * 255),
                                 qBlue(card) + qRound(blue * under * 255), qAlpha(card) + qRound(under * 255));
            }
            if (const int s = stroke[x]) card = over(hairline, s, card);
            line[x] = card;
        }
    }
}

}  // namespace

// The hairline is the outline grown by half its width less the outline shrunk by as much; a
// corner's curve grown by d keeps its middle d away when its radius grows by
// d (2 - sqrt(2)) / (sqrt(2) / 2), about 1.17 d.
void traceOutline(QImage& mask, QImage& edge, const RoundedOutline& o, double half, const QRect& box, const QRect& hollow) {
    const double bend = half * (2 - std::numbers::sqrt2) / (std::numbers::sqrt2 / 2);
    const RoundedOutline outer{o.left - half, o.top - half, o.right + half, o.bottom + half, o.radius > 0 ? o.radius + bend : 0, o.roundTop};
    const RoundedOutline inner{o.left + half, o.top + half, o.right - half, o.bottom - half, std::max(0.0, o.radius - bend), o.roundTop};
    const auto alphaOf = [](double a) { return uchar(int(a * 255 + 0.5)); };
    // Between the corners every pixel of a row is covered alike: worked out once.
    const int spanFrom = int(std::ceil(o.left + o.radius + 2 * half)) + 1;
    const int spanTo = int(std::floor(o.right - o.radius - 2 * half)) - 2;
    // Beside the straight sides, away from every corner and from the top and bottom, each row is
    // covered as the one before: worked out for the first of them and copied to the others.
    double from = -1e9, to = 1e9;
    for (const RoundedOutline* each : {&o, &outer, &inner}) {
        from = std::max(from, each->top + (each->roundTop ? each->radius : 0));
        to = std::min(to, each->bottom - each->radius);
    }
    const int plainFrom = std::max(box.top(), int(std::ceil(from)));
    const int plainTo = std::min(box.bottom(), int(std::floor(to)) - 1);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        uchar* cover = mask.scanLine(y);
        uchar* stroke = edge.scanLine(y);
        if (y > plainFrom && y <= plainTo) {
            const size_t left = size_t(box.left()), width = size_t(box.width());
            std::memcpy(cover + left, mask.constScanLine(plainFrom) + left, width);
            std::memcpy(stroke + left, edge.constScanLine(plainFrom) + left, width);
            continue;
        }
        // The row copied to the others is worked out whole.
        const bool hollowRow = !hollow.isEmpty() && y >= hollow.top() && y <= hollow.bottom() && y != plainFrom;
        for (int x = box.left(); x <= box.right(); ++x) {
            if (hollowRow && x == hollow.left()) {
                x = hollow.right();
                continue;
            }
            const int last = x == spanFrom && spanFrom < spanTo ? spanTo : x;
            const uchar inside = alphaOf(coveredBy(o, x, y));
            const uchar line = alphaOf(std::clamp(coveredBy(outer, x, y) - coveredBy(inner, x, y), 0.0, 1.0));
            std::fill(cover + x, cover + last + 1, inside);
            std::fill(stroke + x, stroke + last + 1, line);
            x = last;
        }
    }
}

QImage QuickPanelView::render(double pixelRatio, bool dark, const std::optional<QuickPanelHit>& hovered,
                              bool lensLive, const std::optional<QuickPanelHit>& focused, bool shaped) const {
    const Water w{dark};
    const Layout l = layout();
    const QSizeF size(CARD_WIDTH + 2 * SIDE_PADDING, l.cardHeight + PANEL_PAD_BOTTOM);
    const QSize pixels(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio)));
    const double t = driver_.t();
    const bool atRest = t >= 1 && !driver_.closing();
    const QString key = lookKey(l, dark, pixelRatio, hovered, lensLive);
    QString restKey;
    if (atRest) {
        // The card at rest is the same picture until what it shows changes: painted once.
        restKey = key + QStringLiteral("|%1|").arg(shaped);
        if (focused) restKey += QStringLiteral("f%1/%2/%3").arg(int(focused->target)).arg(focused->kind ? int(*focused->kind) : -1).arg(focused->index);
        if (restKey == restKey_ && rest_.size() == pixels) return rest_;
    }
    const QRectF card(SIDE_PADDING, 0, CARD_WIDTH, l.cardHeight);
    const QRectF local(QPointF(0, 0), card.size());
    const UnfoldShape unfold = unfoldShape();
    const QPainterPath shape = unfold.path(local).translated(card.topLeft());

    // The frame's pictures are the previous frame's memory again: fresh ones of this size
    // are mapped anew each time, and their first fill faulted in every page at every frame.
    // Only the rows the previous frame drew on are cleared, and by hand: QImage::fill hands a
    // picture this large to the painter's thread pool.
    // The pixels in `kept` are not cleared: the caller copies over every one of them.
    const auto reuse = [&pixels, pixelRatio](Buffer& buffer, const QRect& kept) -> QImage& {
        QImage& image = buffer.image;
        if (image.size() != pixels) {
            image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            buffer.dirty = image.rect();
        }
        image.setDevicePixelRatio(pixelRatio);
        const QRect rows = buffer.dirty & image.rect();
        const auto clearRows = [&image](int from, int to) {
            if (from <= to) std::memset(image.scanLine(from), 0, size_t(image.bytesPerLine()) * size_t(to - from + 1));
        };
        if (kept.isEmpty()) {
            clearRows(rows.top(), rows.bottom());
        } else {
            clearRows(rows.top(), std::min(rows.bottom(), kept.top() - 1));
            for (int y = std::max(rows.top(), kept.top()); y <= std::min(rows.bottom(), kept.bottom()); ++y) {
                uchar* line = image.scanLine(y);
                std::memset(line, 0, size_t(kept.left()) * 4);
                std::memset(line + size_t(kept.right() + 1) * 4, 0, size_t(image.width() - kept.right() - 1) * 4);
            }
            clearRows(std::max(rows.top(), kept.bottom() + 1), rows.bottom());
        }
        buffer.dirty = {};
        return image;
    };
    // Only what the outline shows is painted: while the card unfolds most of it is not there yet.
    const QRectF shown = shape.boundingRect().adjusted(-1, -1, 1, 1) & QRectF(QPointF(0, 0), size);
    // While it unfolds or folds the card is its finished layers, each moved and faded as its
    // section reveals: painting every part at every frame was what opening cost. The first,
    // the card's water, stands still and lies under all the others: copied where the frame shows
    // it rather than cleared and then blended over, which gives the same pixels. What of it
    // lies beside the outline finishCard clears with the rest.
    QRect base, water;  // where the first layer lies and the part of it copied, in device pixels
    if (!atRest) {
        prepareLayers(w, l, pixelRatio, hovered, lensLive, key);
        base = QRect((layers_.front().at * pixelRatio).toPoint(), layers_.front().image.size());
        water = base & QRectF(shown.topLeft() * pixelRatio, shown.size() * pixelRatio).toAlignedRect() & QRect(QPoint(0, 0), pixels);
    }
    QImage& out = reuse(outBuffer_, water);
    for (int y = water.top(); y <= water.bottom() && !water.isEmpty(); ++y)
        std::memcpy(out.scanLine(y) + size_t(water.left()) * 4,
                    layers_.front().image.constScanLine(y - base.top()) + size_t(water.left() - base.left()) * 4,
                    size_t(water.width()) * 4);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setClipRect(shown);
        if (atRest) {
            paintContent(p, w, l, hovered, lensLive, WHOLE);
        } else {
            for (const Layer& layer : layers_) {
                if (layer.part == BASE) continue;
                double opacity = 1, dy = 0;
                if (layer.part == NOTICE) std::tie(opacity, dy) = reveal(0, t);
                else if (layer.part == FOOT) std::tie(opacity, dy) = reveal(4, t);
                else if (layer.part >= FIRST_BLOCK) std::tie(opacity, dy) = reveal(layer.part - FIRST_BLOCK, t);
                if (opacity <= 0) continue;
                p.setOpacity(opacity);
                p.drawImage(layer.at + QPointF(0, dy), layer.image);
            }
            p.setOpacity(1);
            paintContent(p, w, l, hovered, lensLive, MENISCUS);
        }
        if (focused)
            for (const QuickPanelHit& hit : l.hits)
                if (hit.samePlace(*focused)) {
                    p.setPen(QPen(w.acc(), 2));
                    p.setBrush(Qt::NoBrush);
                    p.drawRoundedRect(hit.rect.adjusted(1, 1, -1, -1), 7, 7);
                }
    }
    const QRectF frame = unfold.frame(local).translated(card.topLeft());
    const double radius = unfold.radius(local);
    const auto device = [pixelRatio](const QRectF& r) { return QRectF(r.topLeft() * pixelRatio, r.size() * pixelRatio); };
    // What the card covers whole: a pixel in from its edge, clear of its rounded corners.
    const QRectF covered = frame.adjusted(1, unfold.opensUpward ? radius + 1 : 1, -1, -radius - 1);
    // The antialiased coverage of the outline and of its hairline, as the alpha of black. They
    // are read only outside what the card covers whole: its inside (whole points, a point in
    // from that, at a whole pixel ratio) is not worked out at each frame.
    const QRect outlined = QRectF(shape.boundingRect().topLeft() * pixelRatio, shape.boundingRect().size() * pixelRatio)
                               .toAlignedRect()
                               .adjusted(-2, -2, 2, 2);
    QRect hollow;
    if (pixelRatio == std::floor(pixelRatio)) {
        const QRect inside(QPoint(int(std::ceil(covered.left())) + 1, int(std::ceil(covered.top())) + 1),
                           QPoint(int(std::floor(covered.right())) - 2, int(std::floor(covered.bottom())) - 2));
        if (inside.isValid()) hollow = inside;
    }
    const int ratio = int(pixelRatio);
    const QRect hollowPixels(hollow.topLeft() * ratio, hollow.size() * ratio);
    const auto reuseAround = [&pixels, pixelRatio](QImage& image) -> QImage& {
        // A byte a pixel: only coverage is kept.
        if (image.size() != pixels) {
            image = QImage(pixels, QImage::Format_Alpha8);
            std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
        }
        image.setDevicePixelRatio(pixelRatio);
        return image;
    };
    QImage& mask = reuseAround(coverage_);
    QImage& edge = reuseAround(hairline_);
    // Worked out pixel by pixel rather than filled by the painter: its two fills and a stroke at
    // every frame cost more in setting up than in their pixels. What earlier frames left
    // elsewhere is never read: outside the outline's box only the shadow is worked out, and the
    // hollow is the card's inside.
    const QRectF pixelsOf = device(frame);
    const RoundedOutline traced{pixelsOf.left(), pixelsOf.top(), pixelsOf.right(), pixelsOf.bottom(), radius * pixelRatio,
                                unfold.opensUpward};
    traceOutline(mask, edge, traced, HAIRLINE_WIDTH / 2 * pixelRatio, outlined & mask.rect(), hollowPixels);
    std::optional<Shadow> shadow;
    // Without a compositor only the outline's pixels show: no shadow around them to paint.
    if (!shaped) {
        shadow = Shadow{};
        // Corner panels cast their shadow upward, the hanging panel downward.
        shadow->rect = device(frame.translated(0, isCorner(placement_) ? -SHADOW_OFFSET : SHADOW_OFFSET));
        shadow->radius = radius * pixelRatio;
        shadow->roundTop = unfold.opensUpward;
        shadow->sigma = SHADOW_RADIUS * pixelRatio;
        shadow->colour = QColor(Qt::black);
        shadow->colour.setAlphaF(dark ? 0.62 : 0.24);
    }
    finishCard(out, mask, edge, w.edge(), shadow, device(shown), device(covered), outlined);
    outBuffer_.dirty = outlined | device(shown).toAlignedRect().adjusted(-2, -2, 2, 2);
    if (shadow) {
        const double reach = 3 * shadow->sigma + 2;
        outBuffer_.dirty |= shadow->rect.adjusted(-reach, -reach, reach, reach).toAlignedRect();
    }
    if (shaped) {
        const QRect rows = QRectF(shown.topLeft() * pixelRatio, shown.size() * pixelRatio).toAlignedRect();
        makeOpaqueWhereShaped(out, std::max(0, rows.top()), std::min(out.height() - 1, rows.bottom()));
    }
    if (atRest) {
        restKey_ = restKey;
        rest_ = out;
        // The next frame paints into a copy of this one.
        outBuffer_.dirty = out.rect();
    }
    return out;
}

namespace {
QAccessibleInterface* quickPanelAccessible(const QString&, QObject* object);
}  // namespace

QuickPanelWindow::QuickPanelWindow(QuickPanel& controller) : controller_(controller) {
    static const bool factory = [] {
        QAccessible::installFactory(quickPanelAccessible);
        return true;
    }();
    (void)factory;
    // Shaped by the card's outline as it unfolds (shapeToOutline), never by what it paints.
    FloatingCard::setUpWindow(this, FloatingCard::Clicks::taken, Qt::X11BypassWindowManagerHint, FloatingCard::Focus::never,
                              FloatingCard::Shape::own);
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setMouseTracking(true);
    // The shape and the picture change together: a shape ahead of its picture would show the
    // unpainted part of the window (black without a compositor) until the next paint.
    // Only where the card or its shadow was or is now: the rest of the window stays clear.
    QObject::connect(&controller_.driver, &UnfoldDriver::tChanged, this, [this] {
        std::optional<QuickPanelView::LayoutHold> frame;
        if (view_) frame.emplace(*view_);
        refreshShape();
        if (!isVisible() || !view_) return;
        const QRect now = view_->drawnArea().translated(viewOrigin()).toAlignedRect();
        repaint(QRegion(now) | lastDrawn_);
        lastDrawn_ = now;
    });
    QObject::connect(&controller_.state, &QuickPanelState::changed, this, [this] { update(); });
    // The lens follows the drop while the panel is open.
    QObject::connect(&AppState::shared(), &AppState::dropStateChanged, this, [this] { update(); });
}

double QuickPanelWindow::prepare(double bandH, double notchW, DropPlacement placement) {
    if (!view_ || view_->bandH() != bandH || view_->notchW() != notchW || view_->placement() != placement) {
        view_ = std::make_unique<QuickPanelView>(controller_.state, controller_.driver, bandH, notchW, placement);
        ++rebuilds_;
    }
    // The flyout window is placed by the caption tops the view reports.
    controller_.state.reportSectionCapTops(view_->layout().capTops);
    return view_->fittingSize().height();
}

void QuickPanelWindow::prepareAhead() {
    if (!view_ || isVisible()) return;
    winId();
    // The window's own picture too: made and its memory touched as the first paint would.
    if (QBackingStore* store = backingStore()) {
        store->resize(size());
        store->beginPaint(QRegion(rect()));
        store->endPaint();
    }
    view_->prepareAhead(devicePixelRatioF(), AppPalette::drawnDark(), AppState::shared().dropState() != DropState::idle,
                        !Screens::shared().compositing());
}

void QuickPanelWindow::place(const QRectF& screenFrame) {
    setGeometry(Screens::shared().toNative(screenFrame).toAlignedRect());
    refreshShape();
}

void QuickPanelWindow::orderFront() {
    refreshShape();
    show();
    raise();
    // A notice the panel opens with is spoken as it appears.
    if (QAccessible::isActive() && notice()) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        shown.setChild(0);
        QAccessible::updateAccessibility(&shown);
    }
}

void QuickPanelWindow::orderOut() {
    pointerAt(std::nullopt);
    const bool hadKeyboard = keyboard_;
    keyboard_ = false;
    focused_.reset();
    hide();
    if (!hadKeyboard) return;
    if (windowHandle()) windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    // The keyboard goes back where it was: a hidden window's focus would fall to the root, and a
    // row's paste would type into nothing.
    if (const auto front = AppState::shared().frontAppBeforeMenu) {
        const bool back = Workspace::shared().activate(*front);
        logLine(back ? QStringLiteral("панель: клавиатура возвращена в ") + front->localizedName
                     : QStringLiteral("панель: клавиатуру вернуть некуда — окна ") + front->localizedName + QStringLiteral(" нет"));
    }
}

void QuickPanelWindow::takeKeyboard() {
    if (!isVisible() || !windowHandle()) return;
    // Made so that showing the panel never takes the keyboard; now the person brought it here.
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    keyboard_ = true;
    activateWindow();
    logLine(QStringLiteral("панель: клавиатура у панели"));
}

void QuickPanelWindow::walk(bool forward) {
    const auto all = places();
    if (all.empty()) return;
    size_t at = forward ? 0 : all.size() - 1;
    for (size_t i = 0; focused_ && i < all.size(); ++i)
        if (all[i].first.samePlace(*focused_)) at = forward ? (i + 1) % all.size() : (i + all.size() - 1) % all.size();
    focused_ = all[at].first;
    // A row's text is the person's own: the log names only the panel's buttons.
    if (focused_->target == QuickPanelHit::Target::row)
        logLine(QStringLiteral("панель: клавиатура на строке, %1 из %2").arg(at + 1).arg(all.size()));
    else
        logLine(QStringLiteral("панель: клавиатура на «%1», %2 из %3").arg(all[at].second).arg(at + 1).arg(all.size()));
    update();
    announceFocus();
}

bool QuickPanelWindow::event(QEvent* event) {
    // Caught before QWidget's own handling, which would spend Tab on moving between child widgets.
    if (event->type() == QEvent::KeyPress && keyboard_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Tab: walk(!(key->modifiers() & Qt::ShiftModifier)); return true;
        case Qt::Key_Backtab: walk(false); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (const auto place = focused_) press(*place);
            return true;
        case Qt::Key_Escape: controller_.hide(true); return true;
        default: break;
        }
    }
    return QWidget::event(event);
}

QPointF QuickPanelWindow::viewOrigin() const {
    if (!view_) return {};
    const QSizeF size = view_->fittingSize();
    const double dy = isCorner(view_->placement()) ? height() - size.height() : 0;
    const double x = view_->placement() == DropPlacement::bottomRight ? width() - size.width() : 0;
    return {x, dy};
}

void QuickPanelWindow::refreshShape() {
    if (!view_) {
        clearMask();
        shaped_.reset();
        return;
    }
    // The view is pinned to the window's top for the hanging panel and to its bottom for the
    // corner ones.
    shapeToRegion(*this, outlineShape(*this, view_->outline().translated(viewOrigin())), shaped_);
}

QRegion outlineShape(const QWidget& window, const QPainterPath& outline) {
    // The shape holds the pixels whose centres the outline covers, which are those it covers at
    // least half: scanned from the outline's polygon, since a picture of the window's size, its
    // mask and its bitmap at every frame of the unfold cost more than the frame's own painting.
    return QRegion(outline.toFillPolygon().toPolygon(), Qt::WindingFill) & QRegion(QRect(QPoint(0, 0), window.size()));
}

void shapeToOutline(QWidget& window, const QPainterPath& outline) {
    std::optional<SentShape> unknown;
    shapeToRegion(window, outlineShape(window, outline), unknown);
}

void shapeToRegion(QWidget& window, const QRegion& shape, std::optional<SentShape>& last) {
    const WId id = window.winId();
    const bool compositing = Screens::shared().compositing();
    // A window made anew has no shape yet.
    const bool sameMode = last && last->window == id && last->compositing == compositing;
    if (sameMode && last->region == shape) return;
    if (compositing) {
        // Drawn whole, shadow and all, but only the card takes clicks: the margins let them
        // through to the window below.
        if (!sameMode) window.clearMask();
        WindowInput::shared().setInputRegion(*window.windowHandle(), shape);
    } else {
        // Without a compositor the window itself takes the card's outline; the paint makes
        // exactly those pixels opaque. Its input follows the shape: no region of its own to
        // send again at every frame.
        if (!sameMode) WindowInput::shared().setInputRegion(*window.windowHandle(), std::nullopt);
        // An empty mask is no mask to the toolkit: the window would show whole, its clear
        // pixels black. A pixel outside the window shapes it to nothing.
        window.setMask(shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape);
    }
    last = SentShape{shape, compositing, id};
}

void makeOpaqueWhereShaped(QImage& out, int firstRow, int lastRow) {
    const int w = out.width();
    if (firstRow > lastRow) return;
    std::vector<bool> filled(size_t(lastRow - firstRow + 1), false);
    for (int y = firstRow; y <= lastRow; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        int left = 0, right = w - 1;
        while (left < w && qAlpha(line[left]) != 255) ++left;
        if (left == w) continue;
        while (qAlpha(line[right]) != 255) --right;
        filled[size_t(y - firstRow)] = true;
        for (int x = 0; x < left; ++x) line[x] = line[left];
        for (int x = right + 1; x < w; ++x) line[x] = line[right];
        for (int x = left + 1; x < right; ++x) {
            // Most of a row is the card's opaque inside: four pixels at a time.
            while (x + 4 <= right && (line[x] & line[x + 1] & line[x + 2] & line[x + 3]) >= 0xff000000u) x += 4;
            if (x < right && qAlpha(line[x]) != 255) line[x] = qUnpremultiply(line[x]) | 0xff000000u;
        }
    }
    const int rows = lastRow - firstRow + 1;
    for (int i = 0; i < rows; ++i) {
        if (filled[size_t(i)]) continue;
        for (int d = 1; d < rows; ++d) {
            const int from = i - d >= 0 && filled[size_t(i - d)] ? i - d : i + d < rows && filled[size_t(i + d)] ? i + d : -1;
            if (from < 0) continue;
            std::memcpy(out.scanLine(firstRow + i), out.constScanLine(firstRow + from), size_t(out.bytesPerLine()));
            break;
        }
    }
}

QImage opaqueWhereShaped(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    makeOpaqueWhereShaped(out, 0, out.height() - 1);
    return out;
}

void QuickPanelWindow::paintEvent(QPaintEvent* event) {
    if (!view_) return;
    const bool dark = AppPalette::drawnDark();
    const QImage card = view_->render(devicePixelRatioF(), dark, hovered_, AppState::shared().dropState() != DropState::idle,
                                      keyboard_ ? focused_ : std::nullopt, !Screens::shared().compositing());
    // The card's picture replaces what the window showed; only the rest of the window is cleared.
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRectF drawn(viewOrigin(), card.deviceIndependentSize());
    for (const QRect& r : QRegion(rect()) - QRegion(drawn.toAlignedRect())) p.fillRect(r, Qt::transparent);
    // Copied one rectangle of the paint's region at a time: clipped to a single rectangle the
    // painter copies lines, while under a region of several (a shaped window's always is) it
    // hands the copy to its thread pool and wakes its threads at every frame of the unfold.
    for (const QRect& r : event->region()) {
        p.setClipRect(r);
        p.drawImage(drawn.topLeft(), card);
    }
}

void QuickPanelWindow::pointerAt(std::optional<QPointF> at) {
    std::optional<QuickPanelHit> hit;
    if (at && view_) hit = view_->hitAt(*at - viewOrigin());
    if (hit == hovered_) return;
    using T = QuickPanelHit::Target;
    const auto trigger = [](const std::optional<QuickPanelHit>& h) {
        return h && h->target == T::more ? h->kind : std::nullopt;
    };
    const auto was = trigger(hovered_), now = trigger(hit);
    hovered_ = hit;
    setToolTip(hit ? QuickPanelView::toolTip(*hit) : QString());
    // Entering a section's trigger opens its flyout at once; leaving it starts the close.
    if (was && was != now) controller_.state.updateFlyoutTriggerHover(*was, false, Clock::shared().uptime());
    if (now && now != was) controller_.state.updateFlyoutTriggerHover(*now, true, Clock::shared().uptime());
    update();
}

void QuickPanelWindow::clickAt(QPointF at) {
    if (!view_) return;
    if (const auto hit = view_->hitAt(at - viewOrigin())) controller_.act(*hit);
}

std::vector<std::pair<QuickPanelHit, QString>> QuickPanelWindow::places() const {
    std::vector<std::pair<QuickPanelHit, QString>> out;
    if (!view_ || !isVisible()) return out;
    const QuickPanelView::Layout l = view_->layout();
    for (QuickPanelHit hit : l.hits) {
        hit.rect.translate(viewOrigin());
        out.emplace_back(hit, view_->placeName(l, hit));
    }
    return out;
}

std::optional<std::pair<QRectF, QString>> QuickPanelWindow::notice() const {
    if (!view_ || !isVisible()) return std::nullopt;
    const QuickPanelView::Layout l = view_->layout();
    if (!l.notice) return std::nullopt;
    return std::make_pair(l.notice->translated(viewOrigin()), controller_.state.shownNotice());
}

void QuickPanelWindow::press(const QuickPanelHit& hit) {
    if (!view_ || !isVisible()) return;
    // The place as the panel shows it now: a Tab walked to it before the layout moved.
    for (const QuickPanelHit& now : view_->layout().hits)
        if (now.samePlace(hit)) return controller_.act(now);
}

namespace {

// One painted place of the panel as a screen reader sees it: a button with the place's name
// that presses like a click.
class QuickPanelPlaceAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    QuickPanelPlaceAccessible(QuickPanelWindow* window, const QuickPanelHit& hit, const QString& name, bool notice = false)
        : window_(window), hit_(hit), name_(name), notice_(notice) {}

    bool isValid() const override { return window_; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return window_ ? window_->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(window_.data()); }
    bool focused() const {
        const auto on = window_ ? window_->focusedPlace() : std::nullopt;
        return !notice_ && on && window_->hasKeyboard() && on->samePlace(hit_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? name_ : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!window_) return {};
        return QRect(window_->mapToGlobal(hit_.rect.topLeft().toPoint()), hit_.rect.size().toSize());
    }
    // The notice is an alert, which a screen reader speaks when it shows; the rest are buttons
    // that Tab reaches.
    QAccessible::Role role() const override { return notice_ ? QAccessible::AlertMessage : QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = !notice_;
        s.focused = focused();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && !notice_ ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && window_) window_->press(hit_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const QuickPanelHit& hit() const { return hit_; }
    const QString& name() const { return name_; }
    bool isNotice() const { return notice_; }

private:
    QPointer<QuickPanelWindow> window_;
    QuickPanelHit hit_;
    QString name_;
    bool notice_ = false;
};

// The panel window as a screen reader sees it: named, with its places as buttons, in the
// order they are drawn. The places are made anew only when what the panel shows changed.
class QuickPanelWindowAccessible final : public QAccessibleWidget {
public:
    explicit QuickPanelWindowAccessible(QuickPanelWindow* window) : QAccessibleWidget(window, QAccessible::Window) {}
    ~QuickPanelWindowAccessible() override { forget(); }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QStringLiteral("Ondrix") : QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(refresh().size()); }
    QAccessibleInterface* focusChild() const override {
        for (QAccessible::Id id : refresh())
            if (auto* place = static_cast<QuickPanelPlaceAccessible*>(QAccessible::accessibleInterface(id)); place && place->focused())
                return place;
        return nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        const auto& ids = refresh();
        return index >= 0 && size_t(index) < ids.size() ? QAccessible::accessibleInterface(ids[size_t(index)]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto& ids = refresh();
        for (size_t i = 0; i < ids.size(); ++i)
            if (QAccessible::accessibleInterface(ids[i]) == child) return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QAccessible::Id id : refresh())
            if (QAccessibleInterface* place = QAccessible::accessibleInterface(id); place && place->rect().contains(x, y))
                return place;
        return nullptr;
    }

private:
    const std::vector<QAccessible::Id>& refresh() const {
        auto* window = static_cast<QuickPanelWindow*>(widget());
        // The notice first, as it is read first; then the places.
        std::vector<std::tuple<QuickPanelHit, QString, bool>> wanted;
        if (const auto notice = window->notice()) {
            QuickPanelHit line;
            line.rect = notice->first;
            wanted.emplace_back(line, notice->second, true);
        }
        for (const auto& [hit, name] : window->places()) wanted.emplace_back(hit, name, false);
        bool same = wanted.size() == ids_.size();
        for (size_t i = 0; same && i < wanted.size(); ++i) {
            const auto* place = static_cast<QuickPanelPlaceAccessible*>(QAccessible::accessibleInterface(ids_[i]));
            same = place && place->hit() == std::get<0>(wanted[i]) && place->name() == std::get<1>(wanted[i]) &&
                   place->isNotice() == std::get<2>(wanted[i]);
        }
        if (same) return ids_;
        forget();
        for (const auto& [hit, name, notice] : wanted)
            ids_.push_back(QAccessible::registerAccessibleInterface(new QuickPanelPlaceAccessible(window, hit, name, notice)));
        return ids_;
    }
    void forget() const {
        for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }

    mutable std::vector<QAccessible::Id> ids_;
};

// The window has no meta-object of its own, so the factory is asked with "QWidget".
QAccessibleInterface* quickPanelAccessible(const QString&, QObject* object) {
    if (auto* window = dynamic_cast<QuickPanelWindow*>(object)) return new QuickPanelWindowAccessible(window);
    return nullptr;
}

}  // namespace

void QuickPanelWindow::announceFocus() {
    if (!QAccessible::isActive() || !focused_) return;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(this);
    if (!window) return;
    for (int i = 0; i < window->childCount(); ++i)
        if (auto* place = static_cast<QuickPanelPlaceAccessible*>(window->child(i)); place && place->focused()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(i);
            QAccessible::updateAccessibility(&focus);
            return;
        }
}

void QuickPanelWindow::enterEvent(QEnterEvent* event) {
    controller_.overPanel = true;
    controller_.lastInside = Clock::shared().uptime();
    controller_.pointerOverWindow(false, true);
    pointerAt(event->position());
}

void QuickPanelWindow::leaveEvent(QEvent*) {
    controller_.overPanel = false;
    controller_.pointerOverWindow(false, false);
    pointerAt(std::nullopt);
}

void QuickPanelWindow::mouseMoveEvent(QMouseEvent* event) { pointerAt(event->position()); }

// A press on the card brings the keyboard to the panel, as a click on any window does.
void QuickPanelWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !keyboard_ && view_ && view_->outline().contains(event->position() - viewOrigin()))
        takeKeyboard();
}

void QuickPanelWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) clickAt(event->position());
}

void attachQuickPanelWindow(QuickPanel& panel, QuickPanelWindow& window) {
    QuickPanelWindow* w = &window;
    panel.windows.prepare = [w](double bandH, double notchW, DropPlacement placement) {
        return w->prepare(bandH, notchW, placement);
    };
    panel.windows.setFrame = [w](const QRectF& frame) { w->place(frame); };
    panel.windows.prepareAhead = [w] { w->prepareAhead(); };
    panel.windows.orderFront = [w] { w->orderFront(); };
    panel.windows.orderOut = [w] { w->orderOut(); };
    panel.windows.takeKeyboard = [w] { w->takeKeyboard(); };
}

}  // namespace murmelo
