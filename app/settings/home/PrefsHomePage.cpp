#include "settings/home/PrefsHomePage.h"

#include "base/Localization.h"
#include "settings/home/PrefsHomeCards.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsPresenceMap.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {

namespace {

QColor fadedColour(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

void setColour(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    setColour(label, colour);
    return label;
}

// A card of the home page: a rounded surface in the fill colour with a 1-pt outline; its
// content sits 16 in from every side at the top-leading corner.
class HomeCard final : public QWidget {
public:
    HomeCard(const Water& w, QWidget* parent) : QWidget(parent), w_(w) {
        column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
    }
    QVBoxLayout* column;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ContinuousCorners::paint(p, QRectF(rect()), 14, w_.fill(), w_.line());
    }

private:
    Water w_;
};

// A button without platform chrome whose content is a row of symbol, text and chevron: the
// appearance card's header and the keep-awake row.
class HomeLinkButton final : public QAbstractButton {
public:
    HomeLinkButton(const QString& symbol, const QString& text, const QFont& font, const QColor& textColour,
                   const Water& w, double spacing, double minSpacer, QWidget* parent)
        : QAbstractButton(parent), symbol_(symbol), font_(font), colour_(textColour), w_(w), spacing_(spacing),
          minSpacer_(minSpacer) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(std::max(textRect(width).height(), symbolSide()))); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {80, heightForWidth(width() > 0 ? width() : 300)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double h = height();
        const double side = symbolSide();
        double x = 0;
        if (!symbol_.isEmpty()) {
            Symbols::paint(p, QRectF(0, (h - side) / 2, side, side), symbol_, w_.acc());
            x = side + spacing_;
        }
        const QRectF text = textRect(width());
        p.setFont(font_);
        p.setPen(colour_);
        p.drawText(QRectF(x, (h - text.height()) / 2, text.width(), text.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                   this->text());
        const double chevron = QFontMetricsF(F::small()).height() * 0.8;
        Symbols::paint(p, QRectF(width() - chevron, (h - chevron) / 2, chevron, chevron), QStringLiteral("chevron.forward"),
                       w_.dim());
    }

private:
    double symbolSide() const { return symbol_.isEmpty() ? 0 : QFontMetricsF(font_).height(); }
    QRectF textRect(double width) const {
        const double lead = symbol_.isEmpty() ? 0 : symbolSide() + spacing_;
        const double chevron = QFontMetricsF(F::small()).height() * 0.8;
        const double room = std::max(width - lead - chevron - std::max(minSpacer_, spacing_), 1.0);
        return QFontMetricsF(font_).boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text());
    }
    QString symbol_;
    QFont font_;
    QColor colour_;
    Water w_;
    double spacing_, minSpacer_;
};

}  // namespace

// ---- design button

PrefsDesignButton::PrefsDesignButton(AppOrbStyle style, bool selected, const Water& w, QWidget* parent)
    : QAbstractButton(parent), style_(style), selected_(selected), w_(w) {
    setText(AppOrbStyles::title(style));
    setAccessibleName(AppOrbStyles::title(style));
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PrefsDesignButton::setSelected(bool selected) {
    selected_ = selected;
    setChecked(selected);
    updateGeometry();
    update();
}

QColor PrefsDesignButton::fill() const { return selected_ ? fadedColour(w_.acc(), 0.07) : QColor(Qt::transparent); }
QColor PrefsDesignButton::outline() const { return selected_ ? fadedColour(w_.acc(), 0.45) : fadedColour(w_.line(), 0.70); }
QColor PrefsDesignButton::titleColour() const { return selected_ ? w_.ink() : w_.cap(); }

QSizeF PrefsDesignButton::titleSize(double width) const {
    const double check = selected_ ? QFontMetricsF(F::small()).height() + 4 : 0;
    const double room = std::max(width - 16 - check, 1.0);
    const QRectF r = QFontMetricsF(F::sec()).boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text());
    return {r.width() + check, r.height()};
}

int PrefsDesignButton::heightForWidth(int width) const {
    return int(std::ceil(std::max(minHeight, 8 + 60 + 4 + titleSize(width).height() + 8)));
}

QSize PrefsDesignButton::sizeHint() const { return {120, heightForWidth(120)}; }
QSize PrefsDesignButton::minimumSizeHint() const { return {60, heightForWidth(width() > 0 ? width() : 120)}; }

void PrefsDesignButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    ContinuousCorners::paint(p, r, radius, fill(), outline());
    const QSizeF title = titleSize(r.width());
    const double content = 60 + 4 + title.height();
    const double top = std::max(8.0, (r.height() - content) / 2);
    paintOrbPreview(p, style_, QRectF(8, top, r.width() - 16, 60), devicePixelRatioF());
    const double y = top + 64;
    double x = (r.width() - title.width()) / 2;
    const double check = selected_ ? QFontMetricsF(F::small()).height() : 0;
    const double textW = title.width() - (selected_ ? check + 4 : 0);
    p.setFont(F::sec());
    p.setPen(titleColour());
    p.drawText(QRectF(x, y, textW, title.height()), Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignVCenter, text());
    if (selected_)
        Symbols::paint(p, QRectF(x + textW + 4, y + (title.height() - check) / 2, check, check), QStringLiteral("checkmark"),
                       titleColour());
}

// ---- the page

PrefsHomePage::PrefsHomePage(const PrefsHomeView& view) : view_(view), w_(view.w) {
    PrefsState& st = view_.st;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(int(PrefsTabs::bodySpacing(PrefsTab::home)));

    auto* top = new QHBoxLayout;
    top->setSpacing(16);

    // The appearance card.
    auto* appearance = new HomeCard(w_, this);
    appearanceCard_ = appearance;
    auto* header = new HomeLinkButton({}, L(QStringLiteral("prefs.tab.appearance"), QStringLiteral("Оформление")), F::bold(),
                                      w_.ink(), w_, 8, 0, appearance);
    header->setAccessibleName(L(QStringLiteral("prefs.home.appearanceSettings"), QStringLiteral("Настроить оформление")));
    connect(header, &QAbstractButton::clicked, this, [this] { view_.nav.openHomeDestination(PrefsTab::appearance); });
    header_ = header;
    appearance->column->addWidget(header);
    auto* designs = new QHBoxLayout;
    designs->setSpacing(10);
    for (size_t i = 0; i < AppOrbStyles::allCases.size(); ++i) {
        const AppOrbStyle style = AppOrbStyles::allCases[i];
        auto* b = new PrefsDesignButton(style, st.orbStyle() == style, w_, appearance);
        connect(b, &QAbstractButton::clicked, this, [this, style] { view_.ctl.pickOrbStyle(style); });
        designs->addWidget(b, 1);
        designs_[i] = b;
    }
    appearance->column->addLayout(designs);
    themeRow_ = new QHBoxLayout;
    themeRow_->setSpacing(8);
    themeRow_->addWidget(
        wrapped(L(QStringLiteral("prefs.appearance.theme.title"), QStringLiteral("Тема окон")), F::sec(), w_.cap(), appearance), 1);
    appearance->column->addLayout(themeRow_);
    appearance->column->addStretch(1);
    makeThemePicker();

    // The position card.
    auto* position = new HomeCard(w_, this);
    positionCard_ = position;
    position->column->addWidget(
        wrapped(L(QStringLiteral("prefs.home.position"), QStringLiteral("Положение на экране")), F::bold(), w_.ink(), position));
    map_ = new PrefsPresenceMap(st.presence(), w_, true, [this](PresenceStyle s) { view_.ctl.pickPresence(s); }, position);
    position->column->addStretch(1);
    position->column->addWidget(map_);
    position->column->addStretch(1);

    top->addWidget(appearance, 1);
    top->addWidget(position, 1);
    page->addLayout(top);
    voice_ = new PrefsVoiceCard(view_, this);
    page->addWidget(voice_);
    tools_ = new PrefsToolsSection(view_, this);
    page->addWidget(tools_);

    syncStayAwake();

    connect(&st, &PrefsState::changed, this, [this](PrefsModelField field) {
        PrefsState& s = view_.st;
        switch (field) {
        case PrefsModelField::presence: map_->setSelected(s.presence()); break;
        case PrefsModelField::orbStyle:
            for (PrefsDesignButton* b : designs_) b->setSelected(b->style() == s.orbStyle());
            break;
        case PrefsModelField::appearance: makeThemePicker(); break;
        case PrefsModelField::stayAwakeOn:
        case PrefsModelField::stayAwakeStatus: syncStayAwake(); break;
        default: break;
        }
    });
}

PrefsDesignButton* PrefsHomePage::designButton(AppOrbStyle style) const {
    for (PrefsDesignButton* b : designs_)
        if (b->style() == style) return b;
    return nullptr;
}

void PrefsHomePage::makeThemePicker() {
    // The picker shows the selection it was made with: a new one replaces it.
    if (picker_) {
        themeRow_->removeWidget(picker_);
        picker_->hide();
        picker_->deleteLater();
    }
    QList<PrefsOption<AppAppearance>> options;
    for (AppAppearance a : AppAppearances::allCases) options << PrefsOption<AppAppearance>{AppAppearances::title(a), a};
    picker_ = new PrefsPicker(QString(), options, view_.st.appearance(), true, false, w_,
                              std::function<void(AppAppearance)>([this](AppAppearance a) { view_.ctl.pickAppearance(a); }),
                              appearanceCard_);
    picker_->setAccessibleName(L(QStringLiteral("prefs.appearance.theme.title"), QStringLiteral("Тема окон")));
    themeRow_->addWidget(picker_);
}

void PrefsHomePage::syncStayAwake() {
    const PrefsState& st = view_.st;
    if (!st.stayAwakeOn()) {
        if (stayAwake_) {
            stayAwake_->hide();
            stayAwake_->deleteLater();
            stayAwake_ = nullptr;
        }
        return;
    }
    if (!stayAwake_) {
        stayAwake_ = new HomeLinkButton(QStringLiteral("cup.and.saucer"), st.stayAwakeStatus(), F::sec(), w_.cap(), w_, 10, 8, this);
        connect(stayAwake_, &QAbstractButton::clicked, this, [this] { view_.nav.openHomeDestination(PrefsTab::app); });
        static_cast<QVBoxLayout*>(layout())->addWidget(stayAwake_);
    }
    stayAwake_->setText(st.stayAwakeStatus());
    stayAwake_->setAccessibleName(L(QStringLiteral("prefs.stayAwake.enable"), QStringLiteral("Не давать компьютеру уснуть")) +
                                  QStringLiteral(": ") + st.stayAwakeStatus());
    stayAwake_->updateGeometry();
    stayAwake_->show();
}

}  // namespace murmelo
