#include "settings/dictation/PrefsKeysCard.h"

#include "base/Localization.h"
#include "ui/FloatingCard.h"
#include "input/HotkeyDef.h"
#include "reply/QuickReplySettingsWindow.h"
#include "settings/model/Appearance.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/controls/PrefsLayoutPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace murmelo {

namespace {

using FloatingCard::label;

// A column's rounded, outlined background.
class ColumnFrame final : public QWidget {
public:
    ColumnFrame(const Water& w, QWidget* parent) : QWidget(parent), w_(w) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = w_.dark ? w_.fill() : QColor(255, 255, 255);
        if (!w_.dark) fill.setAlphaF(0.32f);
        p.setPen(QPen(w_.line(), 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    Water w_;
};

}  // namespace

PrefsReplyInsertGroup::PrefsReplyInsertGroup(PrefsState& st, PrefsDictationActions& ctl, const Water& w, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* group = new PrefsGroup(w, this);
    const QString title = QuickReplySettingsModel::autoInsertTitle();
    switch_ = new PrefsSwitch(st.replyAutoInsertOn(), w, [&ctl] { ctl.toggleReplyAutoInsert(); }, group);
    switch_->setAccessibleName(title);
    group->content()->addWidget(new PrefsSettingsRow(
        title,
        L(QStringLiteral("prefs.reply.autoInsertHint"),
          QStringLiteral("Ответ на команду сразу встаёт туда, где курсор. Выключено — сначала карточка: проверить, "
                         "вставить или скопировать.")),
        w, switch_, group));
    column->addWidget(group);
    connect(&st, &PrefsState::changed, this, [this, &st](PrefsModelField f) {
        if (f == PrefsModelField::replyAutoInsertOn) switch_->setOn(st.replyAutoInsertOn());
    });
}

PrefsKeysCard::PrefsKeysCard(PrefsState& st, PrefsDictationActions& ctl, const Water& w, QWidget* parent)
    : QWidget(parent), st_(st), ctl_(ctl), w_(w) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    sync();
    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField f) {
        if (f == PrefsModelField::dictationKey || f == PrefsModelField::commandKey) sync();
        if (f == PrefsModelField::cloudOn && cloudSwitch_) cloudSwitch_->setOn(st_.cloudOn());
    });
}

void PrefsKeysCard::sync() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Later: the old menu may be the one whose choice brought us here.
    for (QWidget* old : {dictationColumn_, commandColumn_})
        if (old) {
            // A hidden child until it goes, never a window of its own.
            row->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    dictationColumn_ = column(false);
    commandColumn_ = column(true);
    row->addWidget(dictationColumn_, 1, Qt::AlignTop);
    row->addWidget(commandColumn_, 1, Qt::AlignTop);
}

QWidget* PrefsKeysCard::column(bool command) {
    auto* frame = new ColumnFrame(w_, this);
    frame->setMinimumHeight(int(minColumnHeight));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(7);
    heading->addWidget(label(command ? L(QStringLiteral("prefs.keys.command"), QStringLiteral("Диктовка с командами"))
                                     : L(QStringLiteral("prefs.keys.dictation"), QStringLiteral("Обычная диктовка")),
                             F::bold(), w_.ink(), frame));
    const QColor badgeColour = command ? w_.warn() : w_.acc();
    auto* badge = label(command ? L(QStringLiteral("prefs.keys.badge.cloud"), QStringLiteral("облако"))
                                : L(QStringLiteral("prefs.keys.badge.local"), QStringLiteral("на компьютере")),
                        F::small(), badgeColour, frame);
    QColor badgeFill = badgeColour;
    badgeFill.setAlphaF(0.1f);
    badge->setContentsMargins(7, 2, 7, 2);
    badge->setAutoFillBackground(true);
    QPalette pal = badge->palette();
    pal.setColor(QPalette::Window, badgeFill);
    badge->setPalette(pal);
    heading->addWidget(badge);
    heading->addStretch(1);
    if (command) {
        // Cloud command processing, switched here and nowhere else on the page.
        auto* cloud = new PrefsSwitch(st_.cloudOn(), w_, [this] { ctl_.toggleCloud(); }, frame);
        cloud->setAccessibleName(L(QStringLiteral("prefs.cloud.enable"), QStringLiteral("Диктовка с командами")));
        heading->addWidget(cloud, 0, Qt::AlignTop);
        cloudSwitch_ = cloud;
    }
    column->addLayout(heading);

    const qint64 code = command ? st_.commandKey() : st_.dictationKey();
    auto* cap = new PrefsKeycap(code, w_, frame);
    (command ? commandCap_ : dictationCap_) = cap;
    column->addSpacing(15);
    column->addWidget(cap, 0, Qt::AlignHCenter);
    // The change button stands where it would under a key with 16 of shadow room: the rest of
    // the room, where the shadow has faded, lies under it.
    column->addSpacing(11 + 16 - int(PREFS_KEYCAP_SHADOW_CLEARANCE));

    auto* change = new QToolButton(frame);
    change->setText(L(QStringLiteral("prefs.keys.change"), QStringLiteral("Изменить")));
    // Two such buttons stand side by side: a screen reader tells them apart by what they change.
    change->setAccessibleName(command ? L(QStringLiteral("prefs.keys.change.command"), QStringLiteral("Изменить клавишу диктовки с командами"))
                                      : L(QStringLiteral("prefs.keys.change.dictation"), QStringLiteral("Изменить клавишу обычной диктовки")));
    QFont f = F::small();
    f.setWeight(QFont::DemiBold);
    change->setFont(f);
    change->setAutoRaise(true);
    change->setPopupMode(QToolButton::InstantPopup);
    change->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; } QToolButton::menu-indicator { image: none; }")
                              .arg(w_.acc().name(QColor::HexArgb)));
    auto* menu = new QMenu(change);
    for (qint64 key : homeHotkeyCodes()) {
        QAction* a = menu->addAction(keyChoiceTitle(key, command, st_.dictationKey(), st_.commandKey()));
        // The dictation's own key is no choice for the commands; the commands' key is one for the
        // dictation, and the entry says what it costs.
        a->setEnabled(!command || key != st_.dictationKey());
        connect(a, &QAction::triggered, this, [this, command, key] {
            if (command) ctl_.pickCommandKey(key);
            else ctl_.pickDictationKey(key);
        });
    }
    if (command) {
        menu->addSeparator();
        QAction* off = menu->addAction(settingsHotkeyTitle(COMMAND_HOTKEY_OFF));
        connect(off, &QAction::triggered, this, [this] { ctl_.pickCommandKey(COMMAND_HOTKEY_OFF); });
    }
    change->setMenu(menu);
    (command ? commandMenu_ : dictationMenu_) = menu;
    column->addWidget(change, 0, Qt::AlignHCenter);
    column->addSpacing(13);

    auto* hint = label(command ? L(QStringLiteral("prefs.keys.command.hint"),
                                   QStringLiteral("Команда и текст обрабатываются облачной моделью."))
                               : L(QStringLiteral("prefs.keys.dictation.hint"),
                                   QStringLiteral("Вставляет речь в активное поле. Распознавание — на этом компьютере.")),
                       F::sec(), w_.cap(), frame);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);
    return frame;
}

}  // namespace murmelo
