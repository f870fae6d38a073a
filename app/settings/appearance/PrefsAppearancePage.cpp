#include "settings/appearance/PrefsAppearancePage.h"

#include "base/Localization.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/controls/PrefsPresenceMap.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "ui/ContinuousCorners.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {

namespace {

const int kAppearanceSpacing = int(PrefsTabs::bodySpacing(PrefsTab::appearance));

QColor withOpacity(QColor c, double a) {
    c.setAlphaF(c.alphaF() * a);
    return c;
}

QFont titleFont() {
    QFont f = F::text();
    f.setWeight(QFont::DemiBold);
    return f;
}

// Insets of the card's content: sides, top, bottom.
constexpr double kSide = 10, kTop = 14, kBottom = 12, kSpacing = 6;

}  // namespace

// ---- design card

PrefsDesignCard::PrefsDesignCard(AppOrbStyle style, bool current, const Water& w, QWidget* parent)
    : QAbstractButton(parent), style_(style), current_(current), w_(w) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void PrefsDesignCard::setCurrent(bool current) {
    current_ = current;
    describe();
    update();
}

void PrefsDesignCard::describe() {
    const QString title = AppOrbStyles::title(style_);
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(caption());
    setToolTip(title + QStringLiteral(" — ") + caption());
}

QString PrefsDesignCard::caption() const {
    return current_ ? L(QStringLiteral("prefs.appearance.design.caption.current"), QStringLiteral("Текущий дизайн"))
                    : L(QStringLiteral("prefs.appearance.design.caption.choose"), QStringLiteral("Выбрать"));
}

QColor PrefsDesignCard::fill() const {
    return current_ ? withOpacity(w_.acc(), 0.08) : QColor::fromRgbF(1, 1, 1, 0.018);
}

QColor PrefsDesignCard::stroke() const {
    return current_ ? withOpacity(w_.acc(), 0.42) : srgb(178 / 255.0, 211 / 255.0, 224 / 255.0, 0.075);
}

QColor PrefsDesignCard::titleColour() const { return current_ ? w_.ink() : w_.dim(); }
QColor PrefsDesignCard::captionColour() const { return current_ ? w_.acc() : w_.dim(); }

QSize PrefsDesignCard::sizeHint() const {
    const double content = kTop + previewFrameHeight + kSpacing + QFontMetricsF(titleFont()).height() + kSpacing +
                           QFontMetricsF(F::small()).height() + kBottom;
    return {160, int(std::ceil(std::max(minHeight, content)))};
}

void PrefsDesignCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    ContinuousCorners::paint(p, r, radius, fill(), stroke(), 1);
    double y = kTop;
    paintOrbPreview(p, style_, QRectF(kSide, y, r.width() - 2 * kSide, previewFrameHeight), devicePixelRatioF());
    y += previewFrameHeight + kSpacing;
    const QFontMetricsF titleMetrics(titleFont());
    p.setFont(titleFont());
    p.setPen(titleColour());
    p.drawText(QRectF(kSide, y, r.width() - 2 * kSide, titleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop, text());
    y += titleMetrics.height() + kSpacing;
    p.setFont(F::small());
    p.setPen(captionColour());
    p.drawText(QRectF(kSide, y, r.width() - 2 * kSide, QFontMetricsF(F::small()).height()), Qt::AlignHCenter | Qt::AlignTop,
               caption());
}

// ---- page

PrefsAppearancePage::PrefsAppearancePage(PrefsState& st, PrefsLookActions& ctl, const Water& w, QWidget* parent)
    : QWidget(parent), st_(st), ctl_(ctl), w_(w) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto section = [&](const QString& caption, QWidget* group) {
        PrefsSectionLabel::addTo(column, new PrefsSectionLabel(caption, w, this), kAppearanceSpacing);
        column->addWidget(group);
    };

    // Windows.
    auto* windows = new PrefsGroup(w, this);
    auto* themeRow = new PrefsSettingsRow(
        L(QStringLiteral("prefs.appearance.theme.title"), QStringLiteral("Тема окон")),
        L(QStringLiteral("prefs.appearance.theme.desc"), QStringLiteral("Меняется сразу во всех окнах.")), w, nullptr, windows);
    themeRow_ = static_cast<QHBoxLayout*>(themeRow->layout());
    windows->content()->addWidget(themeRow);
    rebuildThemePicker();
    section(L(QStringLiteral("prefs.appearance.section.windows"), QStringLiteral("Окна")), windows);
    column->addSpacing(kAppearanceSpacing);

    // Designs.
    auto* designs = new PrefsGroup(w, this);
    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(14, 14, 14, 14);
    cards->setSpacing(12);
    int i = 0;
    for (AppOrbStyle style : AppOrbStyles::allCases) {
        auto* card = new PrefsDesignCard(style, st.orbStyle() == style, w, designs);
        connect(card, &QAbstractButton::clicked, this, [this, style] { ctl_.pickOrbStyle(style); });
        cards->addWidget(card, 1, Qt::AlignTop);
        cards_[i++] = card;
    }
    designs->content()->addLayout(cards);
    auto* note = new QLabel(
        L(QStringLiteral("prefs.appearance.design.note"), QStringLiteral("Новые дизайны появятся здесь после выпуска.")), designs);
    note->setFont(F::small());
    note->setWordWrap(true);
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, w.dim());
    note->setPalette(pal);
    note->setContentsMargins(14, 0, 14, 19);
    designs->content()->addWidget(note);
    section(L(QStringLiteral("prefs.appearance.section.designs"), QStringLiteral("Дизайн Ondrix")), designs);
    column->addSpacing(kAppearanceSpacing);

    // Position.
    auto* position = new PrefsGroup(w, this);
    map_ = new PrefsPresenceMap(st.presence(), w, false, [this](PresenceStyle s) { ctl_.pickPresence(s); }, position);
    position->content()->addWidget(map_);
    section(L(QStringLiteral("prefs.appearance.section.position"), QStringLiteral("Положение Ondrix")), position);
    column->addStretch(1);

    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField field) {
        switch (field) {
        case PrefsModelField::appearance: rebuildThemePicker(); break;
        case PrefsModelField::orbStyle:
            for (PrefsDesignCard* c : cards_) c->setCurrent(c->style() == st_.orbStyle());
            break;
        case PrefsModelField::presence: map_->setSelected(st_.presence()); break;
        default: break;
        }
    });
}

PrefsDesignCard* PrefsAppearancePage::designCard(AppOrbStyle style) const {
    for (PrefsDesignCard* c : cards_)
        if (c->style() == style) return c;
    return nullptr;
}

void PrefsAppearancePage::rebuildThemePicker() {
    QList<PrefsOption<AppAppearance>> options;
    for (AppAppearance a : AppAppearances::allCases) options << PrefsOption<AppAppearance>{AppAppearances::title(a), a};
    auto* next = new PrefsPicker(QString(), options, st_.appearance(), true, false, w_,
                                 std::function<void(AppAppearance)>([this](AppAppearance a) { ctl_.pickAppearance(a); }));
    next->setAccessibleName(L(QStringLiteral("prefs.appearance.theme.title"), QStringLiteral("Тема окон")));
    next->setFixedWidth(210);
    if (picker_) {
        // The item that held the old widget is ours to delete.
        delete themeRow_->replaceWidget(picker_, next);
        picker_->hide();
        picker_->setParent(nullptr);
        picker_->deleteLater();
    } else {
        themeRow_->addWidget(next, 0, Qt::AlignVCenter);
    }
    picker_ = next;
}

}  // namespace murmelo
