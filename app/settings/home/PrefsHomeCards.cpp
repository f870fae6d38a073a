#include "settings/home/PrefsHomeCards.h"

#include "base/Localization.h"
#include "input/HotkeyDef.h"
#include "settings/model/Appearance.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "ui/FloatingCard.h"
#include "ui/ContinuousCorners.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace murmelo {

namespace {

// Fn is kept by the macOS keyboard and reaches no X11 program.

QColor faded(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* l = FloatingCard::label(text, font, colour, parent, true);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QFont semibold(QFont f) {
    f.setWeight(QFont::DemiBold);
    return f;
}

// A symbol in a box of fixed width, as tall as the font's line; hidden from assistive
// technologies, as the row's texts say what it means.
class SymbolBox final : public QWidget {
public:
    SymbolBox(const QString& name, const QFont& font, const QColor& colour, double width, QWidget* parent)
        : QWidget(parent), name_(name), colour_(colour), side_(QFontMetricsF(font).height()) {
        setFixedSize(int(std::ceil(width > 0 ? width : side_)), int(std::ceil(side_)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setName(const QString& name) {
        name_ = name;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = std::min<double>(side_ * 0.9, width());
        Symbols::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), name_, colour_);
    }

private:
    QString name_;
    QColor colour_;
    double side_;
};

// One row of a key popover: the key's title and, for the current key, a checkmark.
class KeyOptionRow final : public QAbstractButton {
public:
    KeyOptionRow(const QString& title, bool checked, const Water& w, QWidget* parent)
        : QAbstractButton(parent), w_(w) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setChecked(checked);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(F::text());
        const double check = QFontMetricsF(F::small()).height();
        const double w = 10 + m.horizontalAdvance(text()) + 12 + std::max(8.0, check) + 10;
        return {int(std::ceil(std::max(PrefsKeyPopover::minRowWidth, w))), int(std::ceil(m.height() + 14))};
    }

protected:
    // The checkmark follows the stored key, not the press.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(PREFS_DISABLED_OPACITY);
        else if (underMouse()) ContinuousCorners::paint(p, QRectF(rect()), 6, w_.hover(), Qt::transparent);
        const QRectF in = QRectF(rect()).adjusted(10, 7, -10, -7);
        p.setFont(F::text());
        p.setPen(w_.ink());
        p.drawText(in, Qt::AlignLeft | Qt::AlignVCenter, text());
        if (isChecked()) {
            const double s = QFontMetricsF(F::small()).height();
            Symbols::paint(p, QRectF(in.right() - s, in.center().y() - s / 2, s, s), QStringLiteral("checkmark"), w_.ink());
        }
    }

private:
    Water w_;
};

// The rounded surface shared by the feature tiles and the layout row.
void paintTile(QPainter& p, const QRectF& r, const Water& w) {
    p.setRenderHint(QPainter::Antialiasing);
    ContinuousCorners::paint(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 12, faded(w.fill(), 0.40), faded(w.line(), 0.65));
}

class LayoutRow final : public QWidget {
public:
    LayoutRow(const Water& w, QWidget* parent) : QWidget(parent), w_(w) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintTile(p, QRectF(rect()), w_);
    }

private:
    Water w_;
};

}  // namespace

// ---- models

std::vector<HomeKeyOption> homeKeyOptions(qint64 key, bool command, qint64 dictationKey, qint64 commandKey) {
    std::vector<HomeKeyOption> options;
    for (qint64 code : homeHotkeyCodes())
        options.push_back({code, keyChoiceTitle(code, command, dictationKey, commandKey), code == key,
                           !(command && code == dictationKey)});
    return options;
}

HomeFeatureModel homeFeature(HomeFeature feature, const PrefsState& st) {
    HomeFeatureModel m;
    switch (feature) {
    case HomeFeature::clipboard:
        m.title = L(QStringLiteral("prefs.home.clipboard"), QStringLiteral("История буфера обмена"));
        m.icon = QStringLiteral("doc.on.clipboard");
        m.detail = L(QStringLiteral("prefs.home.clipboardHint"), QStringLiteral("Сохранять скопированный текст"));
        m.on = st.clipOn();
        break;
    case HomeFeature::correction: {
        const bool noKey = st.punctuationKey() == POLISH_HOTKEY_OFF;
        m.title = L(QStringLiteral("prefs.home.correction"), QStringLiteral("Исправление текста"));
        m.icon = QStringLiteral("wand.and.stars");
        m.detail = noKey ? L(QStringLiteral("prefs.home.correctionNoKey"), QStringLiteral("Нет активной клавиши исправления"))
                         : L(QStringLiteral("prefs.home.correctionHint"), QStringLiteral("Нажмите %1$@"),
                             {settingsHotkeyTitle(st.punctuationKey())});
        m.on = st.punctuationEnabled() && !noKey;
        m.enabled = !noKey;
        // Without the local corrector there is nothing to correct with: the switch rests and
        // says why.
        if (!st.correctorMissing().isEmpty()) {
            m.detail = st.correctorMissing();
            m.on = false;
            m.enabled = false;
        }
        break;
    }
    case HomeFeature::meetings: {
        const bool available = st.meetingGestureAvailable();
        m.title = L(QStringLiteral("prefs.home.meetings"), QStringLiteral("Запись встреч"));
        m.icon = QStringLiteral("person.2.wave.2");
        m.detail = available ? L(QStringLiteral("prefs.home.meetingKey"), QStringLiteral("Запуск: дважды %1$@"),
                                 {settingsHotkeyTitle(st.dictationKey())})
                             : L(QStringLiteral("prefs.home.meetingFromMenu"), QStringLiteral("Запуск из меню Ondrix"));
        m.on = st.meetingGestureEnabled();
        m.enabled = available;
        m.toggleLabel = L(QStringLiteral("prefs.home.meetingGesture"), QStringLiteral("Запуск записи двойным нажатием"));
        if (!available)
            m.help = L(QStringLiteral("prefs.home.meetingUnavailable"),
                       QStringLiteral("Для этой клавиши диктовки двойное нажатие недоступно. Запись можно начать из меню Ondrix."));
        break;
    }
    case HomeFeature::selection:
        m.title = L(QStringLiteral("prefs.home.selectionActions"), QStringLiteral("Действия с текстом"));
        m.icon = QStringLiteral("selection.pin.in.out");
        m.detail = L(QStringLiteral("prefs.home.selectionHint"), QStringLiteral("Показывать панель при выделении"));
        m.on = st.selectionActionsEnabled();
        break;
    }
    if (m.toggleLabel.isEmpty()) m.toggleLabel = m.title;
    return m;
}

// ---- key popover

PrefsKeyPopover::PrefsKeyPopover(std::vector<HomeKeyOption> options, bool command, const Water& w,
                                 std::function<void(qint64)> pick, std::function<void()> closed, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), w_(w), closed_(std::move(closed)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, int(6 + arrowH), 6, 6);
    column->setSpacing(2);
    column->setSizeConstraint(QLayout::SetFixedSize);
    // Each choice runs the pick first, then closes the popover.
    auto choose = [this, pick](qint64 code) {
        QPointer<PrefsKeyPopover> self(this);
        if (pick) pick(code);
        if (self) self->close();
    };
    for (const HomeKeyOption& o : options) {
        auto* row = new KeyOptionRow(o.title, o.checked, w_, this);
        row->setEnabled(o.enabled);
        connect(row, &QAbstractButton::clicked, this, [choose, code = o.code] { choose(code); });
        column->addWidget(row);
        rows_.emplace_back(o.code, row);
    }
    if (command) {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, w_.line());
        line->setPalette(pal);
        column->addWidget(line);
        off_ = new KeyOptionRow(settingsHotkeyTitle(COMMAND_HOTKEY_OFF), false, w_, this);
        connect(off_, &QAbstractButton::clicked, this, [choose] { choose(COMMAND_HOTKEY_OFF); });
        column->addWidget(off_);
    }
}

void PrefsKeyPopover::showBelow(const QRect& face) {
    adjustSize();
    const QSize s = sizeHint();
    QPoint at(face.center().x() - s.width() / 2, face.bottom() + 1);
    // Kept on the face's screen; the arrow still points at the face's centre.
    if (QScreen* screen = QGuiApplication::screenAt(face.center())) {
        const QRect avail = screen->availableGeometry();
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - s.width())));
    }
    arrowX_ = face.center().x() - at.x();
    move(at);
    show();
    // The keyboard starts on the key in force, as in a menu: Tab walks the keys, Space picks
    // one, and a screen reader hears where it is.
    for (const auto& [code, row] : rows_)
        if (row->isChecked()) {
            row->setFocus(Qt::PopupFocusReason);
            break;
        }
}

QAbstractButton* PrefsKeyPopover::option(qint64 code) const {
    for (const auto& [c, row] : rows_)
        if (c == code) return row;
    return nullptr;
}

void PrefsKeyPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, arrowH + 0.5, -0.5, -0.5);
    const double ax = std::clamp(arrowX_ > 0 ? arrowX_ : width() / 2.0, body.left() + 14 + arrowW / 2,
                                 body.right() - 14 - arrowW / 2);
    QPainterPath shape;
    shape.addRoundedRect(body, 10, 10);
    QPainterPath arrow;
    arrow.moveTo(ax - arrowW / 2, body.top() + 1);
    arrow.lineTo(ax, 0.5);
    arrow.lineTo(ax + arrowW / 2, body.top() + 1);
    arrow.closeSubpath();
    shape = shape.united(arrow);
    // An opaque surface: the page under the popover must not show through the list.
    QColor surface = w_.dark ? QColor(40, 44, 52) : QColor(250, 250, 252);
    p.fillPath(shape, surface);
    p.fillPath(shape, faded(w_.fill(), 0.55));
    p.setPen(QPen(w_.line(), 1));
    p.drawPath(shape);
}

void PrefsKeyPopover::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (auto closed = std::exchange(closed_, nullptr)) closed();
}

// ---- key face

PrefsKeyFace::PrefsKeyFace(const QString& rowTitle, qint64 key, const Water& w, QWidget* parent)
    : QAbstractButton(parent), rowTitle_(rowTitle), key_(key), w_(w) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(int(faceWidth));
    setAccessibleName(L(QStringLiteral("prefs.home.changeKey"), QStringLiteral("Изменить клавишу: %1$@"), {rowTitle_}));
    setKey(key);
}

void PrefsKeyFace::setKey(qint64 key) {
    key_ = key;
    setText(settingsHotkeyTitle(key));
    // The key's title is the control's value.
    setAccessibleDescription(text());
    updateGeometry();
    update();
}

QSize PrefsKeyFace::sizeHint() const {
    const double change = QFontMetricsF(F::sec()).horizontalAdvance(L(QStringLiteral("prefs.home.change"), QStringLiteral("Изменить")));
    const double room = std::max(faceWidth - 20 - 10 - change, 1.0);
    const QRectF t = QFontMetricsF(F::text()).boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text());
    return {int(faceWidth), int(std::ceil(std::max(minHeight, t.height() + 14)))};
}

void PrefsKeyFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ContinuousCorners::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, faded(w_.fill(), 0.55), w_.line());
    const QRectF in = QRectF(rect()).adjusted(10, 7, -10, -7);
    const QString change = L(QStringLiteral("prefs.home.change"), QStringLiteral("Изменить"));
    const double changeW = QFontMetricsF(F::sec()).horizontalAdvance(change);
    p.setFont(F::sec());
    p.setPen(w_.acc());
    p.drawText(QRectF(in.right() - changeW, in.top(), changeW, in.height()), Qt::AlignRight | Qt::AlignVCenter, change);
    p.setFont(F::text());
    p.setPen(w_.ink());
    p.drawText(QRectF(in.left(), in.top(), in.width() - changeW - 10, in.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
}

// ---- voice card

namespace {

// The part of a voice row that leads to the dictation page: title with badge, then the hint.
class VoiceLinkButton final : public QAbstractButton {
public:
    VoiceLinkButton(const QString& title, const QString& badge, const QString& hint, bool command, const Water& w,
                    QWidget* parent)
        : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setText(title);
        const QString settings = L(QStringLiteral("prefs.home.voiceSettings"), QStringLiteral("Настройки голосового ввода"));
        setAccessibleName(settings + QStringLiteral(": ") + title);
        setToolTip(settings);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* name = label(title, F::bold(), w.ink(), this);
        // A wrapping label asks for a narrow width; the title takes its one line where it fits.
        name->setMinimumWidth(std::min(260, int(std::ceil(QFontMetricsF(F::bold()).horizontalAdvance(title)))));
        line->addWidget(name, 0, Qt::AlignBaseline);
        line->addWidget(label(badge, F::small(), command ? w.cap() : w.acc(), this), 0, Qt::AlignBaseline);
        line->addStretch(1);
        column->addLayout(line);
        column->addWidget(label(hint, F::sec(), w.cap(), this));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

PrefsVoiceCard::PrefsVoiceCard(const PrefsHomeView& view, QWidget* parent) : QWidget(parent), view_(view), w_(view.w) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new PrefsGroup(w_, this);
    outer->addWidget(group);
    group->content()->addWidget(makeRow(false));
    auto* divider = new QHBoxLayout;
    divider->setContentsMargins(20, 0, 20, 0);
    divider->addWidget(prefsSeparator(w_, group));
    group->content()->addLayout(divider);
    group->content()->addWidget(makeRow(true));

    connect(&view_.st, &PrefsState::changed, this, [this](PrefsModelField field) {
        if (field == PrefsModelField::dictationKey) dictationFace_->setKey(view_.st.dictationKey());
        if (field == PrefsModelField::commandKey) commandFace_->setKey(view_.st.commandKey());
    });
}

QWidget* PrefsVoiceCard::makeRow(bool command) {
    const QString title = command ? L(QStringLiteral("prefs.home.voiceCommands"), QStringLiteral("Голосовые команды"))
                                  : L(QStringLiteral("prefs.home.voiceToText"), QStringLiteral("Голос в текст"));
    const QString badge = command ? L(QStringLiteral("prefs.keys.badge.cloud"), QStringLiteral("облако"))
                                  : L(QStringLiteral("prefs.home.local"), QStringLiteral("локально"));
    const QString hint = command ? L(QStringLiteral("prefs.home.commandHint"), QStringLiteral("Написать, ответить или перевести."))
                                 : L(QStringLiteral("prefs.home.holdHint"), QStringLiteral("Удерживайте клавишу и говорите."));
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(18, 14, 18, 14);
    line->setSpacing(16);
    line->addWidget(new SymbolBox(command ? QStringLiteral("text.bubble") : QStringLiteral("waveform"), F::section(), w_.cap(),
                                  22, row));
    auto* link = new VoiceLinkButton(title, badge, hint, command, w_, row);
    connect(link, &QAbstractButton::clicked, this, [this] { view_.nav.openHomeDestination(PrefsTab::dictation); });
    line->addWidget(link, 1);
    auto* face = new PrefsKeyFace(title, command ? view_.st.commandKey() : view_.st.dictationKey(), w_, row);
    connect(face, &QAbstractButton::clicked, this, [this, command] { open(command); });
    line->addWidget(face);
    (command ? commandFace_ : dictationFace_) = face;
    (command ? commandRow_ : dictationRow_) = link;
    return row;
}

bool& PrefsVoiceCard::openFlag(bool command) {
    return command ? view_.homeCommandPickerOpen : view_.homeDictationPickerOpen;
}

void PrefsVoiceCard::open(bool command) {
    openFlag(command) = true;
    PrefsKeyPopover*& slot = command ? commandPopover_ : dictationPopover_;
    if (slot) return;
    PrefsKeyFace* face = this->face(command);
    PrefsState& st = view_.st;
    PrefsHomeActions& ctl = view_.ctl;
    auto pick = command ? std::function<void(qint64)>([&ctl](qint64 code) { ctl.pickCommandKey(code); })
                        : std::function<void(qint64)>([&ctl](qint64 code) { ctl.pickDictationKey(code); });
    QPointer<PrefsVoiceCard> self(this);
    slot = new PrefsKeyPopover(homeKeyOptions(face->key(), command, st.dictationKey(), st.commandKey()), command, w_, std::move(pick),
                               [self, command] {
                                   if (!self) return;
                                   self->openFlag(command) = false;
                                   (command ? self->commandPopover_ : self->dictationPopover_) = nullptr;
                               },
                               face);
    slot->showBelow(QRect(face->mapToGlobal(QPoint(0, 0)), face->size()));
}

// ---- tools

PrefsFeatureTile::PrefsFeatureTile(const HomeFeatureModel& model, const Water& w, std::function<void()> action, QWidget* parent)
    : QWidget(parent), w_(w) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    auto* head = new QHBoxLayout;
    head->setSpacing(7);
    title_ = label(model.title, semibold(F::section()), w_.ink(), this);
    auto* icon = new SymbolBox(model.icon, F::text(), w_.acc(), 0, this);
    head->addWidget(icon, 0, Qt::AlignTop);
    head->addWidget(title_, 1);
    column->addLayout(head);
    detail_ = label(model.detail, F::text(), w_.cap(), this);
    column->addWidget(detail_);
    column->addStretch(1);
    row->addLayout(column, 1);
    switch_ = new PrefsSwitch(model.on, w_, std::move(action), this);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    setMinimumHeight(int(minHeight));
    setModel(model);
}

void PrefsFeatureTile::setModel(const HomeFeatureModel& model) {
    model_ = model;
    title_->setText(model.title);
    detail_->setText(model.detail);
    switch_->setOn(model.on);
    switch_->setEnabled(model.enabled);
    switch_->setAccessibleName(model.toggleLabel);
    switch_->setToolTip(model.tooltip());
}

void PrefsFeatureTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintTile(p, QRectF(rect()), w_);
}

PrefsToolsSection::PrefsToolsSection(const PrefsHomeView& view, QWidget* parent) : QWidget(parent), view_(view), w_(view.w) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(label(L(QStringLiteral("prefs.home.tools"), QStringLiteral("Инструменты")), semibold(F::section()), w_.ink(), this));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    PrefsHomeActions& ctl = view_.ctl;
    const std::array<std::function<void()>, 4> actions{[&ctl] { ctl.toggleClip(); }, [&ctl] { ctl.toggleHomePunctuation(); },
                                                       [&ctl] { ctl.toggleMeetingGesture(); },
                                                       [&ctl] { ctl.toggleHomeSelectionActions(); }};
    for (HomeFeature f : HOME_FEATURES) {
        const int i = int(f);
        auto* tile = new PrefsFeatureTile(homeFeature(f, view_.st), w_, actions[size_t(i)], this);
        grid->addWidget(tile, i / 2, i % 2);
        tiles_[size_t(i)] = tile;
    }
    column->addLayout(grid);

    auto* layoutRow = new LayoutRow(w_, this);
    auto* line = new QHBoxLayout(layoutRow);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(10);
    const QString title = L(QStringLiteral("menu.autoLayout"), QStringLiteral("Смена раскладки"));
    line->addWidget(new SymbolBox(QStringLiteral("keyboard"), F::section(), w_.acc(), 22, layoutRow));
    // The title takes the row's free width: a wrapping label left to a stretch would break
    // "Keyboard layout switching" onto two lines with room to spare.
    line->addWidget(label(title, semibold(F::section()), w_.ink(), layoutRow), 1);
    line->addSpacing(12);
    layoutSwitch_ = new PrefsSwitch(view_.st.layoutEnabled(), w_, [&ctl] { ctl.toggleHomeLayout(); }, layoutRow);
    layoutSwitch_->setAccessibleName(title);
    line->addWidget(layoutSwitch_);
    column->addWidget(layoutRow);
    layoutRow_ = layoutRow;
    sync();

    connect(&view_.st, &PrefsState::changed, this, [this](PrefsModelField field) {
        switch (field) {
        case PrefsModelField::clipOn:
        case PrefsModelField::punctuationEnabled:
        case PrefsModelField::punctuationKey:
        case PrefsModelField::correctorMissing:
        case PrefsModelField::meetingGestureEnabled:
        case PrefsModelField::meetingGestureAvailable:
        case PrefsModelField::dictationKey:
        case PrefsModelField::selectionActionsEnabled:
        case PrefsModelField::typingToolsAvailable:
        case PrefsModelField::layoutEnabled: sync(); break;
        default: break;
        }
    });
}

PrefsSwitch* PrefsToolsSection::layoutSwitch() const { return layoutRow_->isHidden() ? nullptr : layoutSwitch_; }

void PrefsToolsSection::sync() {
    for (HomeFeature f : HOME_FEATURES) tiles_[size_t(f)]->setModel(homeFeature(f, view_.st));
    layoutSwitch_->setOn(view_.st.layoutEnabled());
    layoutRow_->setVisible(view_.st.typingToolsAvailable());
}

}  // namespace murmelo
