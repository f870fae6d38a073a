#include "settings/controls/PrefsKeycap.h"

#include "settings/controls/PrefsInputControls.h"
#include "input/HotkeyDef.h"
#include "ui/Symbols.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"
#include "ui/SmallControls.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {

namespace {
QColor rgb255(int r, int g, int b, double a = 1) { return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f, float(a)); }
}  // namespace

// --- Keycap -----------------------------------------------------------------------------------

PrefsKeycap::PrefsKeycap(qint64 code, const Water&, QWidget* parent) : QWidget(parent), sign_(hotkeySign(code)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize PrefsKeycap::sizeHint() const {
    return {int(keyWidth + 2 * PREFS_KEYCAP_SHADOW_SIDE), int(keyHeight + PREFS_KEYCAP_SHADOW_CLEARANCE)};
}

QRectF PrefsKeycap::signRect() const {
    const QFontMetricsF fm(F::keyGlyph());
    const double w = fm.horizontalAdvance(sign_.sign);
    const double x = sign_.trailing ? keyWidth - padTrailing - w : padLeading;
    return {keyRect().left() + x, padTop, w, fm.height()};
}

QRectF PrefsKeycap::wordRect() const {
    const QFontMetricsF fm(F::keyWord());
    const double w = fm.horizontalAdvance(sign_.word);
    const double x = sign_.trailing ? keyWidth - padTrailing - w : padLeading;
    return {keyRect().left() + x, keyHeight - padBottom - fm.height(), w, fm.height()};
}

QImage PrefsKeycap::face(double dpr) const {
    QImage img((QSizeF(sizeHint()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF key = keyRect();
    QLinearGradient g(key.topLeft(), key.bottomLeft());
    g.setColorAt(0, rgb255(17, 20, 23));
    g.setColorAt(1, rgb255(5, 6, 7));
    p.fillPath(ContinuousCorners::path(key, faceRadius), g);
    // The rim is stroked on the key's outline, with a wider corner than the face.
    p.setPen(QPen(rgb255(247, 249, 247, 0.78), rimWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ContinuousCorners::path(key, rimRadius));
    return img;
}

void PrefsKeycap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    // Each shadow falls from everything drawn before it: the side, a light edge under the
    // side, then the soft drop shadow.
    QImage layer = face(dpr);
    layer = Blur::withShadow(layer, rgb255(23, 27, 31), 0, {0, 7});
    layer = Blur::withShadow(layer, srgb(1, 1, 1, 0.22), 0, {0, 8});
    layer = Blur::withShadow(layer, srgb(0, 0, 0, 0.30), 11, {0, 13});
    p.drawImage(QPointF(0, 0), layer);
    p.setPen(srgb(1, 1, 1, 0.92));
    p.setFont(F::keyGlyph());
    p.drawText(signRect(), Qt::AlignLeft | Qt::AlignVCenter, sign_.sign);
    p.setFont(F::keyWord());
    p.drawText(wordRect(), Qt::AlignLeft | Qt::AlignVCenter, sign_.word);
}

// --- Pill --------------------------------------------------------------------------------------

QColor PrefsPillModel::fill() const {
    if (accent) {
        QColor c = w.acc();
        c.setAlphaF(c.alphaF() * 0.14f);
        return c;
    }
    return prefsFieldFill(w);
}

QColor PrefsPillModel::border() const {
    if (!accent) return w.line();
    QColor c = w.acc();
    c.setAlphaF(c.alphaF() * 0.34f);
    return c;
}

double PrefsPillModel::opacity() const { return enabled ? 1 : PREFS_DISABLED_OPACITY; }

PrefsPillModel::Layout PrefsPillModel::layout() const {
    Layout out;
    const QFontMetricsF fm(F::sec());
    const QSizeF iconSize = icon.isEmpty() ? QSizeF() : prefsSymbolSize(F::sec());
    const double titleW = title.isEmpty() ? 0 : fm.horizontalAdvance(title);
    const double h = std::max(icon.isEmpty() ? 0.0 : iconSize.height(), title.isEmpty() ? 0.0 : fm.height());
    double x = padH;
    if (!icon.isEmpty()) {
        out.icon = QRectF(x, padV + (h - iconSize.height()) / 2, iconSize.width(), iconSize.height());
        x += iconSize.width() + (title.isEmpty() ? 0 : spacing);
    }
    if (!title.isEmpty()) {
        out.title = QRectF(x, padV, titleW, h);
        x += titleW;
    }
    out.size = QSizeF(std::ceil(x + padH), std::ceil(h + 2 * padV));
    return out;
}

PrefsPill::PrefsPill(const QString& title, const QString& icon, bool accent, bool enabled, const Water& w,
                     std::function<void()> act, QWidget* parent)
    : QAbstractButton(parent), model{title, icon, accent, enabled, w} {
    setText(title);
    setAccessibleName(title.isEmpty() ? icon : title);
    setEnabled(enabled);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(this, &QAbstractButton::clicked, this, [act = std::move(act)] {
        if (act) act();
    });
}

QSize PrefsPill::sizeHint() const { return model.layout().size.toSize(); }

void PrefsPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(model.opacity());
    ContinuousCorners::paint(p, QRectF(rect()), model.radius, model.fill(), model.border());
    const PrefsPillModel::Layout l = model.layout();
    // Centred vertically in whatever height the page gives.
    const double dy = (height() - l.size.height()) / 2;
    if (!model.icon.isEmpty()) Symbols::paint(p, l.icon.translated(0, dy), model.icon, model.content());
    if (!model.title.isEmpty()) {
        p.setFont(F::sec());
        p.setPen(model.content());
        p.drawText(l.title.translated(0, dy), Qt::AlignLeft | Qt::AlignVCenter, model.title);
    }
}

// --- Hint -----------------------------------------------------------------------------------------

PrefsHint::PrefsHint(const QString& text, const Water& w, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
    setFont(F::sec());
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, w.cap());
    setPalette(pal);
}

// --- Disclosure card ------------------------------------------------------------------------------

namespace {

class CardHeader : public QAbstractButton {
public:
    CardHeader(const QString& title, const Water& w, const PrefsDisclosureCard* card, QWidget* parent)
        : QAbstractButton(parent), cap_{title, w}, card_(card) {
        setText(title);
        setAccessibleName(title);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    static constexpr double chevronWidth = 10;
    static constexpr double spacing = 6;
    QSize sizeHint() const override {
        const QFontMetrics fm(cap_.font());
        return {int(chevronWidth + spacing + fm.horizontalAdvance(cap_.text)), fm.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QSizeF s = prefsSymbolSize(F::sec());
        const double side = std::min(s.width(), chevronWidth);
        Symbols::paint(p, QRectF((chevronWidth - side) / 2, (height() - side) / 2, side, side), card_->chevron(),
                         cap_.w.cap());
        p.setFont(cap_.font());
        p.setPen(cap_.color());
        const QRectF text(chevronWidth + spacing, 0, std::max(0.0, width() - chevronWidth - spacing), height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(cap_.font()).elidedText(cap_.text, Qt::ElideRight, int(text.width())));
    }

private:
    CapModel cap_;
    const PrefsDisclosureCard* card_;
};

}  // namespace

PrefsDisclosureCard::PrefsDisclosureCard(const QString& title, const Water& w, std::function<QWidget*()> content,
                                         bool expanded, QWidget* parent)
    : QWidget(parent), title_(title), w_(w), content_(std::move(content)), start_(expanded) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(9, 8, 9, 9);
    column_->setSpacing(7);
    header_ = new CardHeader(title, w, this, this);
    column_->addWidget(header_);
    // As tall as its parts: a page with room to spare never stretches the card.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    QObject::connect(header_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
    setExpanded(start_);
}

QColor PrefsDisclosureCard::fill() const { return w_.dark ? w_.fill() : srgb(1, 1, 1, 0.32); }

void PrefsDisclosureCard::setExpanded(bool expanded) {
    expanded_ = expanded;
    if (expanded && !body_ && content_) {
        body_ = content_();
        if (body_) column_->insertWidget(1, body_);
    } else if (!expanded && body_) {
        delete body_;
        body_ = nullptr;
    }
    header_->update();
}

void PrefsDisclosureCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ContinuousCorners::paint(p, QRectF(rect()), radius, fill(), w_.line());
}

void PrefsDisclosureCard::hideEvent(QHideEvent* e) {
    if (!e->spontaneous()) hidden_ = true;
}

void PrefsDisclosureCard::showEvent(QShowEvent* e) {
    // Shown anew (not just the window coming back from minimised): the page's start again.
    if (!e->spontaneous() && hidden_) {
        hidden_ = false;
        setExpanded(start_);
    }
}

std::vector<qint64> homeHotkeyCodes() {
    std::vector<qint64> codes;
    for (const HotkeyDef& d : pickableHotkeys()) codes.push_back(d.code);
    return codes;
}

}  // namespace murmelo
