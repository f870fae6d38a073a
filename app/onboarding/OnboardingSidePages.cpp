#include "onboarding/OnboardingSidePages.h"

#include "base/Localization.h"
#include "onboarding/OnboardingAccents.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingFoundation.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "ui/ContinuousCorners.h"
#include "ui/Water.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace murmelo {

namespace {

QString t(const char* key, const char* ru) { return L(QString::fromUtf8(key), QString::fromUtf8(ru)); }

QString eyebrow() { return t("onboard.optional", "Дополнительно"); }

using OnboardingPageLayout::column;
using OnboardingPageLayout::sideBySide;

// One tile of the layout example: a caption over a word on a rounded plate; the corrected
// word is the teal one.
class TransformSample : public QWidget {
public:
    TransformSample(const QString& caption, const QString& value, bool active, const Water& w, const QColor& teal,
                    const QColor& edge, QWidget* parent)
        : QWidget(parent), active_(active), dark_(w.dark), teal_(teal), edge_(edge) {
        setFixedSize(150, 90);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        v->addStretch(1);
        v->addWidget(onboardingLabel(caption, OnboardingFont::utility(), w.cap(), this, false), 0, Qt::AlignHCenter);
        v->addWidget(onboardingLabel(value, F::system(18, QFont::Medium), active ? teal : w.ink(), this, false), 0,
                     Qt::AlignHCenter);
        v->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(ContinuousCorners::path(r, 16), active_ ? withOpacity(teal_, 0.08) : onboardingCardFill(dark_));
        p.setPen(QPen(active_ ? withOpacity(teal_, 0.22) : edge_, 0.8));
        p.drawPath(ContinuousCorners::path(ContinuousCorners::strokeRect(r, 0.8), 16));
    }

private:
    bool active_;
    bool dark_;
    QColor teal_, edge_;
};

}  // namespace

// --- Layout -------------------------------------------------------------------------------------

QHBoxLayout* OnboardingPageLayout::sideBySide(QWidget* page) {
    auto* row = new QWidget(page);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(34);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(50, 0, 50, 8);
    outer->addWidget(row, 0, Qt::AlignCenter);
    return h;
}

QVBoxLayout* OnboardingPageLayout::column(QWidget* w, int spacing) {
    w->setFixedWidth(int(COLUMN));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

// --- Keys ---------------------------------------------------------------------------------------

QList<HotkeyDef> OnboardingPolish::polishOptions(qint64 dictationKey, std::optional<qint64> commandKey) {
    QList<HotkeyDef> out;
    for (const HotkeyDef& def : pickableHotkeys())
        if (def.code != dictationKey && def.code != commandKey) out.append(def);
    return out;
}

// --- Switch row ---------------------------------------------------------------------------------

OnboardingSwitchRow::OnboardingSwitchRow(const QString& title, const QString& detail, const Water& w,
                                         std::function<void()> action, QWidget* parent)
    : QWidget(parent), w_(w), action_(std::move(action)), title_(title), detailText_(detail) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(14, 14, 14, 14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(onboardingLabel(title, OnboardingFont::bodyStrong(), w.ink(), this, false));
    detail_ = onboardingLabel(detail, OnboardingFont::caption(), w.cap(), this, false);
    texts->addWidget(detail_);
    row_->addLayout(texts);
    row_->addStretch(1);
    setOn(false);
}

void OnboardingSwitchRow::setOn(bool on) {
    if (switch_ && switch_->on() == on) return;
    // The switch is drawn for one state; a new state gets a new switch. The old one may be the
    // sender of the press that led here, so it goes once the press is over.
    auto* fresh = new OnboardingSwitch(on, w_, action_, this);
    fresh->setAccessibleName(title_);
    if (switch_) {
        // The item that held the old widget is ours to delete.
        delete row_->replaceWidget(switch_, fresh);
        switch_->hide();
        switch_->deleteLater();
    } else {
        row_->addWidget(fresh, 0, Qt::AlignVCenter);
    }
    switch_ = fresh;
    switch_->setEnabled(usable_);
    switch_->show();
}

void OnboardingSwitchRow::setUnavailable(const QString& reason) {
    usable_ = reason.isEmpty();
    detail_->setText(usable_ ? detailText_ : reason);
    if (switch_) switch_->setEnabled(usable_);
}

void OnboardingSwitchRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ContinuousCorners::path(QRectF(rect()), 14), onboardingCardFill(w_.dark));
}

// --- Layout page --------------------------------------------------------------------------------

OnboardingLayoutPage::OnboardingLayoutPage(OnboardingState& st, const OnboardingActions& actions, bool dark,
                                           bool motionEnabled, QWidget* parent)
    : OnboardingPage(parent), st_(st) {
    const Water w{dark, true};
    const Water plain{dark, false};
    const QColor teal = plain.teal();
    QHBoxLayout* row = sideBySide(this);
    QWidget* holder = row->parentWidget();

    auto* words = new QWidget(holder);
    QVBoxLayout* c = column(words, 20);
    c->addWidget(onboardingLabel(eyebrow(), OnboardingFont::utility(), teal, words, false));
    title_ = onboardingLabel(t("onboard.layout.title", "Раскладка\nпереключится сама."), OnboardingFont::hero(), w.ink(),
                             words);
    c->addWidget(title_);
    c->addWidget(onboardingLabel(
        t("onboard.layout.lead", "Если слово набрано в другой раскладке, Ondrix исправит его и переключит клавиатуру."),
        OnboardingFont::lead(), withOpacity(w.ink(), 0.88), words));
    c->addWidget(new OnboardingPrivacy(t("onboard.layout.privacy", "Работает прямо на компьютере."), true, w, words));
    row->addWidget(words, 0, Qt::AlignVCenter);

    auto* content = new QWidget;
    QVBoxLayout* k = column(content, 18);
    const auto fixed = [&](const char* mark, const QFont& font, const QColor& colour) {
        return onboardingLabel(t(mark, mark), font, colour, content, false);
    };
    auto* example = new QHBoxLayout;
    example->setSpacing(14);
    example->addStretch(1);
    // The example words are shown as they are in every interface language.
    example->addWidget(new TransformSample(t("onboard.before", "Было"), QStringLiteral("ghbdtn"), false, w, teal,
                                           plain.edge(), content));
    example->addWidget(fixed("→", F::system(20, QFont::Light), teal));
    example->addWidget(new TransformSample(t("onboard.after", "Стало"), QStringLiteral("привет"), true, w, teal,
                                           plain.edge(), content));
    example->addStretch(1);
    k->addLayout(example);
    auto* languages = new QHBoxLayout;
    languages->setSpacing(9);
    languages->addStretch(1);
    languages->addWidget(fixed("EN", OnboardingFont::utility(), w.cap()));
    languages->addWidget(fixed("→", OnboardingFont::caption(), teal));
    languages->addWidget(fixed("RU", OnboardingFont::utility(), teal));
    languages->addStretch(1);
    k->addLayout(languages);
    row_ = new OnboardingSwitchRow(t("onboard.ready.layout", "Автоисправление языка"),
                                   t("onboard.layout.languages", "Русский ↔ English"), w, actions.toggleLayout, content);
    k->addWidget(row_);
    row->addWidget(new OnboardingCard(w, -0.45, motionEnabled, content, holder), 0, Qt::AlignVCenter);
    refresh();
}

QString OnboardingLayoutPage::title() const { return title_->text(); }

void OnboardingLayoutPage::refresh() { row_->setOn(st_.layoutOn()); }

// --- Polish page --------------------------------------------------------------------------------

OnboardingPolishPage::OnboardingPolishPage(OnboardingState& st, const OnboardingActions& actions, bool dark,
                                           bool motionEnabled, QWidget* parent)
    : OnboardingPage(parent), st_(st) {
    const Water w{dark, true};
    const QColor teal = Water{dark, false}.teal();
    QHBoxLayout* row = sideBySide(this);
    QWidget* holder = row->parentWidget();

    auto* words = new QWidget(holder);
    QVBoxLayout* c = column(words, 18);
    c->addWidget(onboardingLabel(eyebrow(), OnboardingFont::utility(), teal, words, false));
    title_ = onboardingLabel(t("onboard.polish.title", "Исправление ошибок\nодним нажатием."),
                             OnboardingFont::heroCompact(), w.ink(), words);
    c->addWidget(title_);
    picker_ = new OnboardingKeyMenu(st.polishKey(), OnboardingPolish::polishOptions(st.dictationKey(), st.commandKey()),
                                    OnboardingPolish::RECOMMENDED, true, w, teal, 2.0, motionEnabled,
                                    actions.pickPolishKey, words);
    picker_->setObjectName(QStringLiteral("polishKeyPicker"));
    // The picker's frame leaves room for its glow; the key itself sits at the column's edge.
    c->addSpacing(-int(OnboardingKeyMenu::MARGIN));
    c->addWidget(picker_, 0, Qt::AlignLeft);
    c->addSpacing(-int(OnboardingKeyMenu::MARGIN));
    c->addWidget(onboardingLabel(
        t("onboard.polish.lead", "Нажмите выбранную клавишу после фразы — Ondrix аккуратно поправит её."),
        OnboardingFont::lead(), withOpacity(w.ink(), 0.88), words));
    c->addWidget(
        new OnboardingPrivacy(t("onboard.polish.privacy", "Текст обрабатывается прямо на компьютере."), true, w, words));
    row->addWidget(words, 0, Qt::AlignVCenter);

    auto* content = new QWidget;
    QVBoxLayout* k = column(content, 13);
    k->addWidget(onboardingLabel(t("onboard.before", "Было"), OnboardingFont::utility(), w.cap(), content));
    k->addWidget(onboardingLabel(t("onboard.polish.before", "давай созвонимся завтра если тебе удобно"),
                                 OnboardingFont::body(), w.ink(), content));
    k->addWidget(new OnboardingHairline(w, content));
    k->addWidget(onboardingLabel(t("onboard.after", "Стало"), OnboardingFont::utility(), teal, content));
    k->addWidget(onboardingLabel(t("onboard.polish.after", "Давай созвонимся завтра, если тебе удобно."),
                                 OnboardingFont::body(), w.ink(), content));
    // The detail says how the feature starts out, whatever the switch shows now.
    row_ = new OnboardingSwitchRow(t("onboard.ready.polish", "Исправление ошибок"),
                                   t("onboard.polish.defaultOff", "По умолчанию выключено"), w, actions.togglePolish,
                                   content);
    k->addWidget(row_);
    row->addWidget(new OnboardingCard(w, 0.65, motionEnabled, content, holder), 0, Qt::AlignVCenter);
    refresh();
}

QString OnboardingPolishPage::title() const { return title_->text(); }

void OnboardingPolishPage::refresh() {
    picker_->setOptions(OnboardingPolish::polishOptions(st_.dictationKey(), st_.commandKey()));
    picker_->setSelected(st_.polishKey());
    row_->setOn(st_.polishOn());
    row_->setUnavailable(st_.polishMissing());
}

}  // namespace murmelo
