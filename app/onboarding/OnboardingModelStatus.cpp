#include "onboarding/OnboardingModelStatus.h"

#include "base/Localization.h"
#include "onboarding/OnboardingMotion.h"
#include "ui/AppPalette.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"
#include "ui/FocusRing.h"
#include "ui/ReduceMotion.h"
#include "ui/Water.h"
#include "platform/MainQueue.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace murmelo {

using Phase = VoiceModelPreparationPhase;

namespace {

constexpr double PAD_X = 11;
constexpr double PAD_Y = 8;
constexpr double DOT = 6;
constexpr double DOT_GAP = 7;
constexpr double STACK_GAP = 6;
constexpr double ROW_GAP = 10;
constexpr double RADIUS = 12;
// How far past the bar the fill's blurred shadow may reach.
constexpr double SHADOW_MARGIN = 24;

double easeOut(double t) { return 1 - (1 - t) * (1 - t) * (1 - t); }
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

bool glintPhase(Phase phase) { return phase == Phase::idle || phase == Phase::downloading || phase == Phase::verifying; }

const QFont& titleFont() { return F::quickMeta(); }
const QFont& captionFont() { return F::quickHint(); }
const QFont& utilityFont() {
    static const QFont font = [] {
        QFont f = F::small();
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
        return f;
    }();
    return font;
}

QString retryText() { return L(QStringLiteral("onboard.model.retry"), QStringLiteral("Повторить")); }

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// A soft disc of the colour under a dot, standing for its shadow.
void glow(QPainter& p, QPointF centre, double size, const QColor& colour, double radius) {
    QRadialGradient g(centre, size / 2 + 2 * radius);
    g.setColorAt(0, colour);
    g.setColorAt(size / 2 / (size / 2 + 2 * radius), withAlpha(colour, 0.6));
    g.setColorAt(1, withAlpha(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, size / 2 + 2 * radius, size / 2 + 2 * radius);
}

}  // namespace

QString onboardingModelTitle(Phase phase) {
    switch (phase) {
    case Phase::idle:
    case Phase::downloading: return L(QStringLiteral("onboard.model.preparing"), QStringLiteral("Голосовой ввод готовится"));
    case Phase::verifying: return L(QStringLiteral("onboard.model.verifying"), QStringLiteral("Проверяем голосовой ввод"));
    case Phase::ready: return L(QStringLiteral("onboard.model.ready"), QStringLiteral("Голосовой ввод готов"));
    case Phase::failed: return L(QStringLiteral("onboard.model.failed"), QStringLiteral("Не удалось скачать модель"));
    }
    return {};
}

QString onboardingModelAmount(Phase phase, qint64 receivedBytes, bool usesExistingModel) {
    switch (phase) {
    case Phase::failed: return L(QStringLiteral("onboard.model.failed.short"), QStringLiteral("Проверьте подключение"));
    case Phase::ready:
        if (!usesExistingModel)
            return L(QStringLiteral("onboard.model.readyAmount"), QStringLiteral("Скачано 547 из 547 МБ"));
        if (const auto current = currentModel()) return current->shortTitle;
        return L(QStringLiteral("onboard.model.ready"), QStringLiteral("Голосовой ввод готов"));
    case Phase::verifying:
        return L(QStringLiteral("onboard.model.verifying.short"), QStringLiteral("Скачано 547 из 547 МБ"));
    case Phase::idle:
    case Phase::downloading: {
        // The bare count, as the verifying and ready lines write 547: wrapped in its own
        // "%1$@ МБ" it would read "Скачано 3 МБ из 547 МБ" and lose the unit a moment later.
        const QString count = QString::asprintf("%.0f", double(receivedBytes) / 1048576.0);
        return L(QStringLiteral("onboard.model.progress"), QStringLiteral("Скачано %1$@ из 547 МБ"), {count});
    }
    }
    return {};
}

QString onboardingModelAmount(const FirstRunVoiceModel& model) {
    return onboardingModelAmount(model.phase(), model.receivedBytes(), model.usesExistingModel());
}

namespace OnboardingModelProgress {

double shownFraction(Phase phase, double value) {
    if (phase == Phase::verifying || phase == Phase::ready) return 1;
    if (!(value >= 0.025)) return 0.025;  // also a value that is not a number
    return std::min(value, 1.0);
}

double fillWidth(double fraction, double width) { return std::max(width * fraction, MIN_FILL); }

double glintPosition(double seconds) {
    const double cycle = std::fmod(std::max(seconds, 0.0), 2 * GLINT_SECONDS);
    const double t = cycle < GLINT_SECONDS ? cycle / GLINT_SECONDS : 2 - cycle / GLINT_SECONDS;
    return easeInOut(t);
}

}  // namespace OnboardingModelProgress

double OnboardingModelStatus::Tween::at(double now, double (*ease)(double)) const {
    if (seconds <= 0 || now - start >= seconds) return to;
    return from + (to - from) * ease(std::clamp((now - start) / seconds, 0.0, 1.0));
}

OnboardingModelStatus::OnboardingModelStatus(FirstRunVoiceModel& model, OnboardingState& state,
                                             OnboardingActions actions, bool motionEnabled, QWidget* parent)
    : QWidget(parent), model_(model), state_(&state), actions_(std::move(actions)), motionEnabled_(motionEnabled),
      phase_(model.phase()) {
    setAttribute(Qt::WA_TranslucentBackground);
    const double fraction = OnboardingModelProgress::shownFraction(phase_, model.progress());
    bar_ = {fraction, fraction, -1e9, 0};
    attentionOn_ = state.modelAttention();
    attention_ = {attentionOn_ ? 1.0 : 0.0, attentionOn_ ? 1.0 : 0.0, -1e9, 0};
    drawnFill_ = fillWidth();
    connect(&model, &FirstRunVoiceModel::changed, this, [this] { modelChanged(); });
    connect(&state, &OnboardingState::changed, this, [this] { stateChanged(); });
    setFixedSize(sizeHint());
    retry_ = new StandInButton(retryText(), [this] {
        if (actions_.retryModel) actions_.retryModel();
    }, this);
    speak();
}

void OnboardingModelStatus::speak() {
    // A screen reader hears the card as it reads: the title, then the amount or the hint.
    // Told only when they change: a download reports many times a second.
    const QString title = onboardingModelTitle(phase_), amount = onboardingModelAmount(model_);
    if (title != accessibleName()) setAccessibleName(title);
    if (amount != accessibleDescription()) setAccessibleDescription(amount);
    // The retry, in the Tab order while the card offers it.
    retry_->place(retryRect().adjusted(-4, -2, 4, 2));
}

double OnboardingModelStatus::now() const { return Clock::shared().uptime(); }

void OnboardingModelStatus::modelChanged() {
    const Phase before = phase_;
    phase_ = model_.phase();
    const double target = OnboardingModelProgress::shownFraction(phase_, model_.progress());
    if (before == Phase::failed && phase_ != Phase::failed) {
        // A retry brings a new bar: it starts from its own fraction and sweeps afresh.
        bar_ = {target, target, -1e9, 0};
        travelSince_.reset();
        if (isVisible()) startGlintIfWanted();
    } else if (target != bar_.to) {
        const double t = now();
        // A download reports every few kilobytes: a fill less than half a point off the one
        // drawn takes its new width without a glide, and without a frame of its own.
        const double width = WIDTH - 2 * PAD_X;
        if (!bar_.running(t) && std::abs(OnboardingModelProgress::fillWidth(target, width) - fillWidth()) < 0.5)
            bar_ = {target, target, -1e9, 0};
        else
            bar_ = {bar_.at(t, easeOut), target, t, OnboardingModelProgress::BAR_SECONDS};
    }
    if ((before == Phase::failed) != (phase_ == Phase::failed)) {
        setFixedSize(sizeHint());
        updateGeometry();
    }
    // Only what the card shows, where it shows it: the phase changes the whole card, a whole
    // megabyte more the amount line, half a device pixel more the bar.
    if (before != phase_) {
        drawnFill_ = fillWidth();
        update();
    } else {
        if (onboardingModelAmount(model_) != accessibleDescription()) update(amountArea());
        followFill();
    }
    speak();
    tick();
}

void OnboardingModelStatus::followFill() {
    if (phase_ == Phase::failed) return;
    const double fill = fillWidth();
    if (std::abs(fill - drawnFill_) * devicePixelRatioF() < 0.5) return;
    drawnFill_ = fill;
    update(barArea());
}

QRect OnboardingModelStatus::barArea() const {
    const QRectF bar = barRect().adjusted(-SHADOW_MARGIN, -SHADOW_MARGIN, SHADOW_MARGIN, SHADOW_MARGIN);
    return paintTransform().mapRect(bar).toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

QRect OnboardingModelStatus::amountArea() const {
    const QRectF bar = barRect();
    const QRectF amount(PAD_X, bar.bottom() + STACK_GAP, WIDTH - 2 * PAD_X, QFontMetricsF(utilityFont()).height());
    return paintTransform().mapRect(amount).toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

void OnboardingModelStatus::stateChanged() {
    if (!state_ || state_->modelAttention() == attentionOn_) return;
    attentionOn_ = state_->modelAttention();
    const double t = now();
    attention_ = {attention_.at(t, easeInOut), attentionOn_ ? 1.0 : 0.0, t, ATTENTION_SECONDS};
    tick();
    update();
}

void OnboardingModelStatus::showEvent(QShowEvent*) {
    if (window() != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    startGlintIfWanted();
    tick();
}

bool OnboardingModelStatus::eventFilter(QObject* watched, QEvent* event) {
    // Wholly under other windows: no frame until it shows again.
    if (watched == watchedWindow_ && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == OnboardingMotion::COVERED_PROPERTY) {
        if (OnboardingMotion::covered(this)) {
            timer_.cancel();
            ticking_ = false;
        } else {
            tick();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingModelStatus::startGlintIfWanted() {
    if (travelSince_ || !glintPhase(phase_) || !motionEnabled_ || reduceMotion()) return;
    travelSince_ = now();
}

void OnboardingModelStatus::tick() {
    if (ticking_ || !isVisible() || window()->isMinimized() || OnboardingMotion::covered(this)) return;
    const double t = now();
    const bool tweening = bar_.running(t) || attention_.running(t);
    // A fill no wider than the glint (the start of a download) leaves it no way to go: no
    // frames until the fill grows.
    const bool travels = travelSince_ && glintPhase(phase_) && fillWidth() - OnboardingModelProgress::GLINT >= 0.5;
    if (!tweening && !travels) return;
    ticking_ = true;
    QPointer<OnboardingModelStatus> weak(this);
    // On the grid the onboarding's other motions are drawn on, so that a glint step and a
    // step of theirs make one frame: 20 a second, which for a sign of work in progress move
    // the glint smoothly enough (some ten points a step at its fastest).
    const double next = OnboardingMotion::nextFrame(t, OnboardingMotion::FASTEST_INTERVAL);
    const bool swelling = attention_.running(t), gliding = bar_.running(t);
    timer_ = MainQueue::shared().after(next - t, [weak, swelling, gliding] {
        if (!weak) return;
        weak->ticking_ = false;
        // The swell changes the whole card. Otherwise the bar is drawn again as its glide
        // moves it by half a device pixel, and the glint's way since the last frame, but
        // nothing where it turns and stands within a quarter point of where it was drawn.
        if (swelling) {
            weak->drawnFill_ = weak->fillWidth();
            weak->update();
        } else if (gliding && !weak->bar_.running(weak->now()) && weak->drawnFill_ != weak->fillWidth()) {
            // The glide's end is drawn where it ends.
            weak->drawnFill_ = weak->fillWidth();
            weak->update(weak->barArea());
        } else {
            weak->followFill();
            if (std::abs(weak->glintX() - weak->paintedGlintX_) >= 0.25) weak->update(weak->glintArea());
        }
        weak->tick();
    });
}

void OnboardingModelStatus::hideEvent(QHideEvent*) {
    // Closed, hidden or minimized: no frame is asked for until the card shows again.
    timer_.cancel();
    ticking_ = false;
}

double OnboardingModelStatus::glintX() const { return barRect().left() + glintOffset() + OnboardingModelProgress::GLINT / 2; }

QRect OnboardingModelStatus::glintArea() const {
    const QRectF bar = barRect();
    if (bar.isEmpty()) return rect();
    const double x = glintX();
    // The dot with its glow, from where it was drawn last to where it is now.
    const double reach = OnboardingModelProgress::GLINT / 2 + 2 * 7 + 2;
    const QRectF band(QPointF(std::min(x, paintedGlintX_) - reach, bar.center().y() - reach),
                      QPointF(std::max(x, paintedGlintX_) + reach, bar.center().y() + reach));
    return paintTransform().mapRect(band).toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

QTransform OnboardingModelStatus::paintTransform() const {
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double scale = 1 + (ATTENTION_SCALE - 1) * attention();
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.scale(scale, scale);
    t.translate(-centre.x(), -centre.y());
    return t;
}

QSize OnboardingModelStatus::sizeHint() const {
    const double title = std::max(QFontMetricsF(titleFont()).height(), DOT);
    const double utility = QFontMetricsF(utilityFont()).height();
    const double second = phase_ == Phase::failed ? std::max(utility, QFontMetricsF(captionFont()).height())
                                                  : OnboardingModelProgress::HEIGHT + STACK_GAP + utility;
    return QSize(int(WIDTH), int(std::ceil(PAD_Y + title + STACK_GAP + second + PAD_Y)));
}

double OnboardingModelStatus::contentTop() const {
    return PAD_Y + std::max(QFontMetricsF(titleFont()).height(), DOT) + STACK_GAP;
}

QRectF OnboardingModelStatus::barRect() const {
    if (phase_ == Phase::failed) return {};
    return QRectF(PAD_X, contentTop(), WIDTH - 2 * PAD_X, OnboardingModelProgress::HEIGHT);
}

double OnboardingModelStatus::barFraction() const { return bar_.at(now(), easeOut); }

double OnboardingModelStatus::fillWidth() const {
    return OnboardingModelProgress::fillWidth(barFraction(), WIDTH - 2 * PAD_X);
}

double OnboardingModelStatus::attention() const { return attention_.at(now(), easeInOut); }

bool OnboardingModelStatus::glintShown() const { return glintPhase(phase_); }

double OnboardingModelStatus::glintOffset() const {
    if (!travelSince_ || !glintShown()) return 0;
    return (fillWidth() - OnboardingModelProgress::GLINT) * OnboardingModelProgress::glintPosition(now() - *travelSince_);
}

QRectF OnboardingModelStatus::retryRect() const {
    if (phase_ != Phase::failed) return {};
    const QFontMetricsF fm(captionFont());
    const double rowHeight = std::max(QFontMetricsF(utilityFont()).height(), fm.height());
    const double w = fm.horizontalAdvance(retryText());
    return QRectF(WIDTH - PAD_X - w, contentTop(), w, rowHeight);
}

bool OnboardingModelStatus::onRetry(QPointF at) const {
    if (phase_ != Phase::failed) return false;
    const double scale = 1 + (ATTENTION_SCALE - 1) * attention();
    const QPointF c(width() / 2.0, height() / 2.0);
    // A little slack around a short word.
    return retryRect().adjusted(-4, -4, 4, 4).contains(c + (at - c) / scale);
}

void OnboardingModelStatus::mousePressEvent(QMouseEvent* event) {
    // Taken here, so that the release comes here too.
    if (event->button() == Qt::LeftButton && onRetry(event->position()))
        event->accept();
    else
        event->ignore();
}

void OnboardingModelStatus::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onRetry(event->position()) && actions_.retryModel) actions_.retryModel();
}

void OnboardingModelStatus::paintEvent(QPaintEvent* event) {
    // The card is drawn in layers: all but the fill, the glint and the amount, kept while the
    // phase and the look stay; the fill with its shadow, kept while the drawn fill stays; the
    // glint; the amount over it, kept while its text stays. A glint step (20 a second), a
    // step of the fill or of the megabytes then copies the layers in its small box instead of
    // laying out the texts and the paths again.
    const bool dark = AppPalette::drawnDark();
    const qreal dpr = devicePixelRatioF();
    const double a = attention();
    const QString key = QStringLiteral("%1|%2|%3|%4|%5x%6")
                            .arg(int(phase_))
                            .arg(a)
                            .arg(dark)
                            .arg(dpr)
                            .arg(width())
                            .arg(height());
    const QString fillKey = key + QStringLiteral("|%1").arg(drawnFill_);
    const QString amountKey = key + QLatin1Char('|') + onboardingModelAmount(model_);
    auto layer = [&](const std::function<void(QPainter&)>& paint) {
        QImage image(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        q.setTransform(paintTransform());
        paint(q);
        return image;
    };
    if (key != cardKey_) {
        cardKey_ = key;
        cardLayer_ = layer([this](QPainter& q) { paintCard(q); });
    }
    if (phase_ == Phase::failed) {
        fillKey_.clear();
        amountKey_.clear();
        fillLayer_ = amountLayer_ = QImage();
    } else {
        if (fillKey != fillKey_) {
            fillKey_ = fillKey;
            fillLayer_ = layer([this](QPainter& q) { paintFill(q); });
        }
        if (amountKey != amountKey_) {
            amountKey_ = amountKey;
            amountLayer_ = layer([this](QPainter& q) { paintAmount(q); });
        }
    }
    QPainter p(this);
    // Box by box, each its own clip: a plain block copy (see copyFrame).
    const auto copy = [&](const QImage& image) {
        for (const QRect& r : event->region()) {
            p.setClipRect(r);
            p.drawImage(QRectF(r), image, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
        }
        p.setClipping(false);
    };
    copy(cardLayer_);
    if (phase_ == Phase::failed) return;
    copy(fillLayer_);
    if (glintShown()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(paintTransform());
        const QRectF bar = barRect();
        const QPointF g(bar.left() + glintOffset() + OnboardingModelProgress::GLINT / 2, bar.center().y());
        paintedGlintX_ = g.x();
        const QColor shade = withAlpha(Water{dark, true}.teal(), 0.78);
        if (a == 0) {
            // The dot with its glow is drawn once and then placed, on whole pixels, at every
            // step: filled afresh, its gradient was split over every core 20 times a second.
            const QImage& sprite = glintSprite(shade, dpr);
            const double half = sprite.deviceIndependentSize().width() / 2;
            p.drawImage(QPointF(std::round((g.x() - half) * dpr) / dpr, std::round((g.y() - half) * dpr) / dpr), sprite);
        } else {
            paintGlint(p, g, shade);
        }
        p.restore();
    }
    copy(amountLayer_);
}

void OnboardingModelStatus::paintGlint(QPainter& p, QPointF centre, const QColor& shade) {
    glow(p, centre, OnboardingModelProgress::GLINT, shade, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(std::lround(0.96 * 255))));
    p.drawEllipse(centre, OnboardingModelProgress::GLINT / 2, OnboardingModelProgress::GLINT / 2);
}

const QImage& OnboardingModelStatus::glintSprite(const QColor& shade, qreal dpr) {
    if (glintSprite_.isNull() || glintSpriteShade_ != shade || glintSprite_.devicePixelRatio() != dpr) {
        // The glow reaches twice its radius past the dot; a pixel more on each side.
        const double side = std::ceil(OnboardingModelProgress::GLINT + 4 * 7 + 2);
        glintSprite_ = QImage(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))), QImage::Format_ARGB32_Premultiplied);
        glintSprite_.setDevicePixelRatio(dpr);
        glintSprite_.fill(Qt::transparent);
        QPainter q(&glintSprite_);
        q.setRenderHint(QPainter::Antialiasing);
        paintGlint(q, QPointF(side / 2, side / 2), shade);
        glintSpriteShade_ = shade;
    }
    return glintSprite_;
}

void OnboardingModelStatus::paintAmount(QPainter& p) {
    const Water settings{AppPalette::drawnDark(), true};
    const QFontMetricsF utility(utilityFont());
    const QRectF bar = barRect();
    const QRectF amountRect(PAD_X, bar.bottom() + STACK_GAP, WIDTH - 2 * PAD_X, utility.height());
    p.setFont(utilityFont());
    p.setPen(settings.capStrong());
    p.drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter,
               utility.elidedText(onboardingModelAmount(model_), Qt::ElideRight, amountRect.width()));
}

void OnboardingModelStatus::paintCard(QPainter& p) {
    // The introduction's theme, which the card stands in.
    const bool dark = AppPalette::drawnDark();
    const Water settings{dark, true};
    const Water accents{dark, false};
    const double a = attention();

    const QRectF card(0, 0, WIDTH, height());
    if (a > 0)
        ContinuousCorners::paint(p, ContinuousCorners::strokeRect(card, 0.8), RADIUS,
                                 withAlpha(accents.teal(), 0.08 * a), withAlpha(accents.teal(), 0.28 * a), 0.8);

    // First line: the dot and the title.
    const QFontMetricsF titleMetrics(titleFont());
    const double titleHeight = std::max(titleMetrics.height(), DOT);
    const QColor dotColour = phase_ == Phase::failed ? settings.warn() : accents.teal();
    const QPointF dot(PAD_X + DOT / 2, PAD_Y + titleHeight / 2);
    glow(p, dot, DOT, withAlpha(dotColour, 0.52), phase_ == Phase::ready ? 3 : 6);
    p.setPen(Qt::NoPen);
    p.setBrush(dotColour);
    p.drawEllipse(dot, DOT / 2, DOT / 2);
    const QRectF titleRect(PAD_X + DOT + DOT_GAP, PAD_Y, WIDTH - 2 * PAD_X - DOT - DOT_GAP, titleHeight);
    p.setFont(titleFont());
    p.setPen(settings.ink());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(onboardingModelTitle(phase_), Qt::ElideRight, titleRect.width()));

    const QString amount = onboardingModelAmount(model_);
    const QFontMetricsF utility(utilityFont());
    if (phase_ == Phase::failed) {
        const QRectF retry = retryRect();
        const QRectF hint(PAD_X, retry.top(), std::max(retry.left() - 8 - PAD_X, 0.0), retry.height());
        p.setFont(utilityFont());
        p.setPen(settings.capStrong());
        p.drawText(hint, Qt::AlignLeft | Qt::AlignVCenter, utility.elidedText(amount, Qt::ElideRight, hint.width()));
        p.setFont(captionFont());
        p.setPen(settings.warn());
        p.drawText(retry, Qt::AlignLeft | Qt::AlignVCenter, retryText());
        return;
    }

    // The bar's track; the fill and the glint are layers of their own.
    const QRectF bar = barRect();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(settings.line(), dark ? 0.76 : 0.58));
    p.drawPath(ContinuousCorners::path(bar, bar.height() / 2));
}

void OnboardingModelStatus::paintFill(QPainter& p) {
    const bool dark = AppPalette::drawnDark();
    const Water settings{dark, true};
    const QRectF bar = barRect();
    const double radius = bar.height() / 2;
    const double fill = drawnFill_;
    const QRectF fillRect(bar.left(), bar.top(), fill, bar.height());
    const double margin = SHADOW_MARGIN;
    const qreal dpr = devicePixelRatioF();
    const bool ready = phase_ == Phase::ready;
    const QColor fillStart = withAlpha(settings.teal(), 0.78), fillMiddle = withAlpha(Water::meniscus(), 0.94),
                 fillEnd = withAlpha(settings.sky(), dark ? 0.92 : 0.72),
                 shadow = withAlpha(settings.teal(), ready ? 0.42 : 0.64);
    // The fill's soft shadow is blurred again only when the fill has grown by two points: a
    // download widens it by a hair many times a second, and under a blur of 8 points a shadow
    // that short of the fill's end does not show. The fill itself is drawn at its width.
    const double shadowFill = std::max(std::floor(fill / 2) * 2, OnboardingModelProgress::MIN_FILL);
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                            .arg(bar.left())
                            .arg(bar.top())
                            .arg(bar.width())
                            .arg(bar.height())
                            .arg(shadowFill)
                            .arg(dpr)
                            .arg(ready)
                            .arg(shadow.rgba());
    if (key != shadowKey_) {
        QImage layer(QSize(int(std::ceil((bar.width() + 2 * margin) * dpr)), int(std::ceil((bar.height() + 2 * margin) * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.translate(margin - bar.left(), margin - bar.top());
            lp.fillPath(ContinuousCorners::path(QRectF(bar.left(), bar.top(), shadowFill, bar.height()), radius), shadow);
        }
        shadowLayer_ = Blur::blurred(layer, (ready ? 5 : 8) * dpr);
        shadowLayer_.setDevicePixelRatio(dpr);
        shadowKey_ = key;
    }
    p.drawImage(QPointF(bar.left() - margin, bar.top() - margin), shadowLayer_);
    QLinearGradient g(fillRect.topLeft(), fillRect.topRight());
    g.setColorAt(0, fillStart);
    g.setColorAt(0.5, fillMiddle);
    g.setColorAt(1, fillEnd);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(ContinuousCorners::path(fillRect, radius));
}

}  // namespace murmelo
