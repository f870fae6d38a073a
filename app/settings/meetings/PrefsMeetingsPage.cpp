#include "settings/meetings/PrefsMeetingsPage.h"

#include "base/Localization.h"
#include "settings/model/Appearance.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/meetings/PrefsVoiceModelsRow.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {

namespace {

const int kMeetingsSpacing = int(PrefsTabs::bodySpacing(PrefsTab::meetings));

// A hint with the card's side padding and some room below.
QWidget* hintWithPadding(PrefsHint* hint, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(15, 0, 15, 12);
    l->addWidget(hint);
    return box;
}

}  // namespace

PrefsBadge::PrefsBadge(const QString& text, const QColor& colour, double padH, double padV, QWidget* parent)
    : QWidget(parent), text_(text), colour_(colour), padH_(padH), padV_(padV) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize PrefsBadge::sizeHint() const {
    const QFontMetricsF fm(F::small());
    return QSizeF(fm.horizontalAdvance(text_) + 2 * padH_, fm.height() + 2 * padV_).toSize() + QSize(1, 0);
}

void PrefsBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour_;
    fill.setAlphaF(0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r(rect());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(F::small());
    p.setPen(colour_);
    p.drawText(r, Qt::AlignCenter, text_);
}

QList<PrefsOption<qint64>> PrefsMeetingsPage::retentionOptions() {
    return {{L(QStringLiteral("prefs.meetings.retain.7"), QStringLiteral("7 дней")), 7},
            {L(QStringLiteral("prefs.meetings.retain.30"), QStringLiteral("30 дней")), 30},
            {L(QStringLiteral("prefs.meetings.retain.forever"), QStringLiteral("хранить всегда")), -1},
            {L(QStringLiteral("prefs.meetings.retain.transcript"), QStringLiteral("удалять после расшифровки")), 0}};
}

PrefsMeetingsPage::PrefsMeetingsPage(PrefsState& st, PrefsMeetingsActions& ctl, bool& showMeetingAudioHelp, const Water& w,
                                     QWidget* parent)
    : QWidget(parent), st_(st), ctl_(ctl), showAudioHelp_(showMeetingAudioHelp), w_(w) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Recording and transcription.
    PrefsSectionLabel::addTo(
        column,
        new PrefsSectionLabel(L(QStringLiteral("prefs.meetings.section.recording"), QStringLiteral("Запись и расшифровка")), w, this),
        kMeetingsSpacing);
    auto* recording = new PrefsGroup(w, this);
    QVBoxLayout* rows = recording->content();
    gesture_ = new PrefsToggleRow(
        L(QStringLiteral("prefs.home.meetingGesture"), QStringLiteral("Запуск записи двойным нажатием")), {}, false, false, w,
        [this] { ctl_.toggleMeetingGesture(); }, recording);
    rows->addWidget(gesture_);
    gestureHint_ = new PrefsHint(
        L(QStringLiteral("prefs.meetings.hint"), QStringLiteral("Дважды нажмите клавишу диктовки, чтобы начать или остановить.")), w);
    gestureHintBox_ = hintWithPadding(gestureHint_, recording);
    rows->addWidget(gestureHintBox_);
    rows->addWidget(prefsSeparator(w, recording));
    rows->addWidget(new PrefsSettingsRow(
        L(QStringLiteral("prefs.meetings.transcription"), QStringLiteral("Расшифровка")),
        L(QStringLiteral("prefs.meetings.transcription.hint"), QStringLiteral("Создаётся на этом компьютере после остановки записи.")), w,
        new PrefsBadge(L(QStringLiteral("prefs.meetings.badge.local"), QStringLiteral("на компьютере")), w.acc(), 7, 3), recording));
    rows->addWidget(prefsSeparator(w, recording));
    const QString polishTitle = L(QStringLiteral("prefs.meetings.polish"), QStringLiteral("Полировка расшифровки"));
    polish_ = new PrefsSwitch(st.meetingPolishOn(), w, [this] { ctl_.toggleMeetingPolish(); });
    polish_->setAccessibleName(polishTitle);
    polishRow_ = new PrefsSettingsRow(polishTitle, polishHint(), w, polish_, recording);
    rows->addWidget(polishRow_);
    rows->addWidget(prefsSeparator(w, recording));
    voiceModels_ = new PrefsVoiceModelsRow(w, recording);
    rows->addWidget(voiceModels_);
    rows->addWidget(prefsSeparator(w, recording));
    audioHeader_ = new PrefsDisclosureHeader(
        L(QStringLiteral("prefs.meetings.audioHelp"), QStringLiteral("Как записывается звук собеседника")), w, showAudioHelp_, recording);
    connect(audioHeader_, &QAbstractButton::clicked, this, [this] {
        showAudioHelp_ = !showAudioHelp_;
        sync();
    });
    rows->addWidget(audioHeader_);
    // On Linux the other side comes from the monitor of the sound output, which asks for no
    // permission.
    audioHelp_ = new PrefsHint(L(QStringLiteral("prefs.meetings.audioHelp.hint"),
                                 QStringLiteral("Звук собеседника берётся с монитора звукового выхода: разрешение не "
                                                "спрашивается. Запись и расшифровка остаются на этом компьютере.")),
                               w);
    audioHelpBox_ = hintWithPadding(audioHelp_, recording);
    rows->addWidget(audioHelpBox_);
    column->addWidget(recording);
    column->addSpacing(kMeetingsSpacing);

    // Notes.
    PrefsSectionLabel::addTo(
        column, new PrefsSectionLabel(L(QStringLiteral("prefs.meetings.section.notes"), QStringLiteral("Заметки")), w, this),
        kMeetingsSpacing);
    auto* notes = new PrefsGroup(w, this);
    notes->content()->addWidget(new PrefsSettingsRow(
        L(QStringLiteral("prefs.meetings.notes.title"), QStringLiteral("Заметки после встречи")),
        L(QStringLiteral("prefs.meetings.notes.hint"),
          QStringLiteral("Ondrix выделит решения и задачи. Перед отправкой текста в облако она всегда спросит.")),
        w, new PrefsBadge(L(QStringLiteral("prefs.meetings.notes.confirm"), QStringLiteral("по подтверждению")), w.warn(), 8, 4),
        notes));
    column->addWidget(notes);
    column->addSpacing(kMeetingsSpacing);

    // Storage.
    PrefsSectionLabel::addTo(
        column, new PrefsSectionLabel(L(QStringLiteral("prefs.meetings.section.storage"), QStringLiteral("Хранение")), w, this),
        kMeetingsSpacing);
    auto* storage = new PrefsGroup(w, this);
    retentionRow_ = new PrefsSettingsRow(
        L(QStringLiteral("prefs.meetings.retain"), QStringLiteral("Удалять аудио через")),
        L(QStringLiteral("prefs.meetings.retain.hint"), QStringLiteral("Запись без расшифровки не удаляется автоматически.")), w,
        nullptr, storage);
    storage->content()->addWidget(retentionRow_);
    storage->content()->addWidget(prefsSeparator(w, storage));
    open_ = new PrefsPill(L(QStringLiteral("prefs.meetings.open"), QStringLiteral("Открыть встречи")), QStringLiteral("folder"),
                          false, true, w, [this] { ctl_.openMeetings(); });
    storage->content()->addWidget(new PrefsSettingsRow(
        L(QStringLiteral("prefs.meetings.saved"), QStringLiteral("Записи встреч")),
        L(QStringLiteral("prefs.meetings.saved.hint"), QStringLiteral("Расшифровки, заметки и имена собеседников.")), w, open_,
        storage));
    column->addWidget(storage);
    column->addStretch(1);

    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField field) {
        switch (field) {
        case PrefsModelField::meetingGestureEnabled:
        case PrefsModelField::meetingGestureAvailable:
        case PrefsModelField::dictationKey:
        case PrefsModelField::correctorMissing:
        case PrefsModelField::meetingPolishOn: sync(); break;
        case PrefsModelField::meetingAudioDays: rebuildPicker(); break;
        default: break;
        }
    });
    rebuildPicker();
    sync();
}

QString PrefsMeetingsPage::polishHint() {
    return L(QStringLiteral("prefs.meetings.polish.hint"),
             QStringLiteral("Расставит знаки и заглавные в русской речи. Слова остаются вашими; речь на других языках не трогаем."));
}

QString PrefsMeetingsPage::audioHelpChevron() const { return static_cast<PrefsDisclosureHeader*>(audioHeader_)->chevron(); }

void PrefsMeetingsPage::sync() {
    const bool available = st_.meetingGestureAvailable();
    const QString detail =
        available ? L(QStringLiteral("prefs.meetings.shortcut"), QStringLiteral("дважды %1$@"), {settingsHotkeyTitle(st_.dictationKey())})
                  : L(QStringLiteral("prefs.home.meetingUnavailable"),
                      QStringLiteral("Для этой клавиши диктовки двойное нажатие недоступно. Запись можно начать из меню Ondrix."));
    gesture_->refresh(detail, st_.meetingGestureEnabled(), available);
    gestureHintBox_->setVisible(available);
    // Without the local corrector the switch rests, off, and its row says why.
    const QString missing = st_.correctorMissing();
    polish_->setOn(missing.isEmpty() && st_.meetingPolishOn());
    polish_->setEnabled(missing.isEmpty());
    polishRow_->setDetail(missing.isEmpty() ? polishHint() : missing);
    voiceModels_->refresh();
    audioHelpBox_->setVisible(showAudioHelp_);
    audioHeader_->update();
}

// The picker shows the selection it was made with: a new value read back makes a new one.
void PrefsMeetingsPage::rebuildPicker() {
    auto* row = static_cast<PrefsSettingsRow*>(retentionRow_);
    auto* next = new PrefsPicker(QString(), retentionOptions(), st_.meetingAudioDays(), true, false, w_,
                                 std::function<void(qint64)>([this](qint64 days) { ctl_.pickMeetingAudioDays(int(days)); }));
    next->setFixedWidth(225);
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    if (retention_) {
        // The item that held the old widget is ours to delete.
        delete layout->replaceWidget(retention_, next);
        retention_->hide();
        retention_->setParent(nullptr);
        retention_->deleteLater();
    } else {
        layout->addWidget(next, 0, Qt::AlignVCenter);
    }
    retention_ = next;
}

}  // namespace murmelo
