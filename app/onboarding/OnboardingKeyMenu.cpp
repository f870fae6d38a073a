#include "onboarding/OnboardingKeyMenu.h"

#include "base/Localization.h"
#include "input/HotkeySign.h"
#include "onboarding/OnboardingFoundation.h"
#include "onboarding/OnboardingMotion.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"
#include "ui/FocusRing.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace murmelo {

namespace {
QString noKeyTitle() { return L(QStringLiteral("onboard.key.none"), QStringLiteral("без клавиши")); }
QColor white(double a) { return QColor::fromRgbF(1, 1, 1, float(a)); }
}  // namespace

QString onboardingHotkeyTitle(std::optional<qint64> code) {
    if (code)
        for (const HotkeyDef& def : HOTKEY_OPTIONS())
            if (def.code == *code) return hotkeyTitle(def);
    return noKeyTitle();
}

OnboardingKeyFace onboardingKeyFace(std::optional<qint64> code) {
    const HotkeySign s = hotkeySign(code.value_or(COMMAND_HOTKEY_OFF));
    // No key: a dash alone on the usual side.
    if (s.sign == QStringLiteral("—")) return {s.sign, QString(), false};
    return {s.sign, s.word, !s.trailing};
}

QList<OnboardingKeyMenu::Entry> OnboardingKeyMenu::entries(const QList<HotkeyDef>& options, qint64 recommended,
                                                           bool allowsOff) {
    QList<Entry> out;
    if (allowsOff) out.append({noKeyTitle(), std::nullopt, true});
    const QString suffix = L(QStringLiteral("onboard.key.recommended"), QStringLiteral(" · советуем"));
    for (const HotkeyDef& def : options)
        out.append({onboardingHotkeyTitle(def.code) + (def.code == recommended ? suffix : QString()), def.code, false});
    return out;
}

OnboardingKeyMenu::OnboardingKeyMenu(std::optional<qint64> selected, QList<HotkeyDef> options, qint64 recommended,
                                     bool allowsOff, const Water& w, const QColor& accent, double tilt,
                                     bool motionEnabled, std::function<void(std::optional<qint64>)> select,
                                     QWidget* parent)
    : QWidget(parent), options_(std::move(options)), recommended_(recommended), allowsOff_(allowsOff), w_(w),
      accent_(accent), tilt_(tilt), motionEnabled_(motionEnabled), select_(std::move(select)),
      motion_(OnboardingMotion::reversing(HALF_CYCLE, this)) {
    // A rise of four points and a small turn: a third of a point a step, some two a second.
    motion_->setSteps(12);
    connect(motion_, &OnboardingMotion::changed, this, &OnboardingKeyMenu::requestFrame);
    setCursor(Qt::PointingHandCursor);
    setSelected(selected);
    setFixedSize(sizeHint());
    // The painted button, for the keyboard and screen readers.
    (new StandInButton(buttonTitle(), [this] { openMenu(); }, this))->place(buttonRect());
}

void OnboardingKeyMenu::setSelected(std::optional<qint64> code) {
    // Pages are refreshed at every change of the flow or the download: only a new key redraws.
    if (code == selected_ && !accessibleName().isEmpty()) return;
    selected_ = code;
    setAccessibleName(onboardingHotkeyTitle(code));
    update();
}

QString OnboardingKeyMenu::buttonTitle() const { return L(QStringLiteral("onboard.change"), QStringLiteral("Изменить")); }

QRectF OnboardingKeyMenu::pictureRect() const { return {MARGIN, MARGIN, PICTURE_WIDTH, PICTURE_HEIGHT}; }

QRectF OnboardingKeyMenu::buttonRect() const {
    const double w = std::ceil(QFontMetricsF(OnboardingFont::control()).horizontalAdvance(buttonTitle())) + 2 * BUTTON_PAD;
    const QRectF pic = pictureRect();
    return {pic.center().x() - w / 2, pic.bottom() + SPACING, w, BUTTON_HEIGHT};
}

QSize OnboardingKeyMenu::sizeHint() const {
    return QSize(int(PICTURE_WIDTH + 2 * MARGIN), int(MARGIN + PICTURE_HEIGHT + SPACING + BUTTON_HEIGHT + MARGIN));
}

void OnboardingKeyMenu::showEvent(QShowEvent*) { motion_->appear(motionEnabled_); }

void OnboardingKeyMenu::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) frame_ = spare_ = QImage();
}

QMenu* OnboardingKeyMenu::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const Entry& e : entries(options_, recommended_, allowsOff_)) {
        QAction* a = menu->addAction(e.title);
        const std::optional<qint64> code = e.code;
        connect(a, &QAction::triggered, this, [this, code] {
            if (select_) select_(code);
        });
        if (e.divider) menu->addSeparator();
    }
    return menu;
}

void OnboardingKeyMenu::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !buttonRect().contains(event->position())) return;
    openMenu();
}

void OnboardingKeyMenu::openMenu() {
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(buttonRect().bottomLeft().toPoint() + QPoint(0, 4)));
}

void OnboardingKeyMenu::paintPicture(QPainter& p, const QRectF& frame) const {
    // Glow behind, then the dark slab below the face, then the face with its lines.
    const QPointF c = frame.center();
    QRadialGradient glow(c, 92, c, 4);
    const QColor g = withOpacity(accent_, byAppearance(w_.dark, 0.28, 0.23));
    glow.setColorAt(0, g);
    glow.setColorAt(1, withOpacity(g, 0));
    p.fillRect(QRectF(c.x() - 89, c.y() - 59, 178, 118), glow);

    const QRectF face(c.x() - KEY_WIDTH / 2, frame.top() + (PICTURE_HEIGHT - KEY_HEIGHT) / 2, KEY_WIDTH, KEY_HEIGHT);
    p.fillPath(ContinuousCorners::path(face.translated(0, SLAB_DROP), 18), QColor::fromRgbF(0.025f, 0.032f, 0.034f));
    p.setPen(QPen(white(0.16), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ContinuousCorners::path(QRectF(face.left() + 1, face.bottom() - 91 + SLAB_DROP, 148, 91), 17));

    const QPainterPath rr = ContinuousCorners::path(face, 18);
    QLinearGradient body(face.topLeft(), face.bottomRight());
    body.setColorAt(0, QColor::fromRgbF(0.2f, 0.23f, 0.24f));
    body.setColorAt(0.5, QColor::fromRgbF(0.075f, 0.086f, 0.089f));
    body.setColorAt(1, QColor::fromRgbF(0.012f, 0.016f, 0.017f));
    p.fillPath(rr, body);
    QLinearGradient sheen(face.topLeft(), face.bottomRight());
    sheen.setColorAt(0, white(0.15));
    sheen.setColorAt(0.5, white(0));
    sheen.setColorAt(1, withOpacity(accent_, 0.07));
    p.fillPath(rr, sheen);
    p.setPen(QPen(white(0.055), 1));
    p.drawPath(ContinuousCorners::path(face.adjusted(5, 5, -5, -5), 13));
    p.setPen(QPen(white(0.72), 1.2));
    p.drawPath(rr);

    const OnboardingKeyFace k = onboardingKeyFace(selected_);
    const QRectF legend = face.adjusted(17, 0, -17, 0);
    const QFontMetricsF gm(OnboardingFont::key()), wm(OnboardingFont::utility());
    const double h = gm.height() + (k.word.isEmpty() ? 0 : 3 + wm.height());
    const double top = legend.center().y() - h / 2;
    const Qt::Alignment side = k.leading ? Qt::AlignLeft : Qt::AlignRight;
    p.setFont(OnboardingFont::key());
    p.setPen(white(0.97));
    p.drawText(QRectF(legend.left(), top, legend.width(), gm.height()), side | Qt::AlignVCenter, k.sign);
    if (!k.word.isEmpty()) {
        p.setFont(OnboardingFont::utility());
        p.setPen(white(0.6));
        p.drawText(QRectF(legend.left(), top + gm.height() + 3, legend.width(), wm.height()), side | Qt::AlignVCenter,
                   k.word);
    }
}

void OnboardingKeyMenu::prepareShadowed() {
    // The picture is drawn upright into a layer, shadowed there, then turned and lifted. The
    // layer is drawn again only when what it shows changes, not at every step of the motion.
    const double dpr = devicePixelRatioF();
    const QSize layerSize = size();
    const QString pictureKey = QStringLiteral("%1|%2").arg(selected_ ? *selected_ : -1).arg(dpr);
    if (pictureKey != pictureKey_ || (layerSize * dpr) != shadowedSize_) {
        pictureKey_ = pictureKey;
        picture_ = QImage(layerSize * dpr, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(dpr);
        picture_.fill(Qt::transparent);
        QPainter lp(&picture_);
        lp.setRenderHint(QPainter::Antialiasing);
        paintPicture(lp, pictureRect());
    }
    const QImage& layer = picture_;
    const QColor shadow = QColor::fromRgbF(0, 0, 0, float(byAppearance(w_.dark, 0.48, 0.25)));
    const size_t hash = layer.cacheKey();
    if (shadowed_.isNull() || layer.size() != shadowedSize_ || hash != shadowedHash_ || shadow != shadowColour_) {
        shadowed_ = Blur::withShadow(layer, shadow, 17, QPointF(0, 13));
        shadowedSize_ = layer.size();
        shadowedHash_ = hash;
        shadowColour_ = shadow;
        frameValue_ = -1;
    }
}

void OnboardingKeyMenu::paintPosed(QPainter& p, const QImage& shadowed, QPointF c, Pose pose, const Button& button) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(c.x(), c.y() - pose.rise);
    p.rotate(pose.rotation);
    p.translate(-c.x(), -c.y());
    p.drawImage(QPointF(0, 0), shadowed);
    p.restore();

    // The button under the picture, which stays still, in the same frame.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF& b = button.rect;
    const QPainterPath capsule = ContinuousCorners::path(b, b.height() / 2);
    p.fillPath(capsule, withOpacity(button.accent, byAppearance(button.dark, 0.08, 0.075)));
    p.setPen(QPen(withOpacity(button.accent, 0.16), 0.8));
    p.drawPath(capsule);
    p.setFont(OnboardingFont::control());
    p.setPen(button.accent);
    p.drawText(b, Qt::AlignCenter, button.title);
    p.restore();
}

OnboardingKeyMenu::Button OnboardingKeyMenu::button() const { return {buttonRect(), buttonTitle(), accent_, w_.dark}; }

void OnboardingKeyMenu::requestFrame() {
    // The first frame, and one for a new key or size, are drawn in the paint event itself.
    if (rendering_ || frame_.isNull() || shadowed_.isNull()) return;
    const double value = motion_->value();
    if (value == frameValue_) return;
    rendering_ = true;
    renderAside(this, spareFrame(spare_, frame_.size(), frame_.devicePixelRatio()),
                [shadowed = shadowed_, c = pictureRect().center(), pose = pose(tilt_, value), button = button()](
                    QPainter& p) { paintPosed(p, shadowed, c, pose, button); },
                [this, value, key = shadowed_.cacheKey()](QImage image) {
                    rendering_ = false;
                    // A new key or size meanwhile has had its own frame drawn.
                    if (image.size() == frame_.size() && key == shadowed_.cacheKey()) {
                        spare_ = std::move(frame_);
                        frame_ = std::move(image);
                        frameValue_ = value;
                        update();
                    }
                    requestFrame();
                });
}

void OnboardingKeyMenu::paintEvent(QPaintEvent* event) {
    const double dpr = devicePixelRatioF();
    prepareShadowed();
    const Button b = button();
    if (frameValue_ < 0 || frame_.size() != shadowed_.size() || frame_.devicePixelRatio() != dpr ||
        b.title != frameTitle_) {
        frameTitle_ = b.title;
        frame_ = QImage(shadowed_.size(), QImage::Format_ARGB32_Premultiplied);
        frame_.setDevicePixelRatio(dpr);
        frame_.fill(Qt::transparent);
        QPainter fp(&frame_);
        paintPosed(fp, shadowed_, pictureRect().center(), pose(tilt_, motion_->value()), b);
        frameValue_ = motion_->value();
    }
    copyFrame(*this, frame_, event->region());
}

}  // namespace murmelo
