#include "presence/QuickPanelState.h"

#include "base/Plural.h"
#include "ai/QuickActionsController.h"
#include "base/Defaults.h"
#include "base/Localization.h"
#include "dictation/DictationHistory.h"
#include "dictation/DictationPause.h"
#include "dictation/ModelSetupReport.h"
#include "input/HotkeyDef.h"
#include "stats/MonthlyStats.h"
#include "stats/StatsFormat.h"
#include "vocabulary/CorrectorManager.h"

#include <QLocale>
#include <cmath>

namespace murmelo {

bool QuickPanelState::FlyoutNeed::supersedes(const FlyoutNeed& other) const {
    return kind != other.kind || std::abs(height - other.height) >= 0.5;
}

QuickPanelState::QuickPanelState(QuickPanelNeighbours& neighbours) : neighbours_(neighbours) {
    cloudHistory = [] { return CloudActionHistory::shared().items; };
    flyoutCloseScheduler = [](double seconds, std::function<void()> work) {
        return MainQueue::shared().after(seconds, std::move(work));
    };
    connect(&ModelSetupReport::shared(), &ModelSetupReport::changed, this, [this] {
        notice = currentNotice();
        emit changed();
    });
}

QString QuickPanelState::currentNotice() {
    return modelNoticeText(ModelSetupReport::shared(), selectedModelUsable(), recognitionServerGaveUp());
}

void QuickPanelState::refreshNotice() {
    const QString now = currentNotice();
    if (now == notice) return;
    notice = now;
    emit changed();
}

QString QuickPanelState::shownNotice() const {
    return notice.isEmpty() ? L(QStringLiteral("panel.model.starting"), QStringLiteral("Распознавание запускается…")) : notice;
}

QuickMeetingItem QuickPanelState::meetingRow(const MeetingStore::Folder& folder) {
    const std::optional<MeetingStore::Meta> meta = MeetingStore::read(folder);
    QString title;
    if (!meta)
        title = folder.name();
    else if (meta->app && !meta->app->isEmpty())
        title = *meta->app;
    else
        title = Plural::interfaceLocale().toString(meta->started.toLocalTime(), QStringLiteral("d MMM HH:mm"));
    if (meta && meta->title) {
        const QString trimmed = meta->title->trimmed();
        if (!trimmed.isEmpty()) title = trimmed;
    }
    return {folder.name(), folder, title};
}

QString QuickPanelState::sectionTitle(FlyoutKind kind) {
    switch (kind) {
    case FlyoutKind::history: return L(QStringLiteral("panel.section.history"), QStringLiteral("Надиктовки"));
    case FlyoutKind::cloudActions: return L(QStringLiteral("panel.section.cloudActions"), QStringLiteral("Облачные действия"));
    case FlyoutKind::clips: return L(QStringLiteral("panel.section.clips"), QStringLiteral("Буфер обмена"));
    case FlyoutKind::meetings: return L(QStringLiteral("panel.section.meetings"), QStringLiteral("Встречи"));
    }
    return {};
}

QString QuickPanelState::awakeHintText(StayAwake::Status status, double armedUntil) {
    using S = StayAwake::Status;
    switch (status) {
    case S::unsupported: return L(QStringLiteral("panel.awake.unsupported"), QStringLiteral("система не даёт"));
    case S::noLid: return L(QStringLiteral("panel.awake.noLid"), QStringLiteral("нет крышки"));
    case S::armed:
        if (armedUntil > 0)
            return L(QStringLiteral("panel.awake.until"), QStringLiteral("экран и процессы до %1$@"),
                     {QDateTime::fromMSecsSinceEpoch(qint64(armedUntil * 1000)).toLocalTime().toString(QStringLiteral("HH:mm"))});
        return L(QStringLiteral("panel.awake.noDeadline"), QStringLiteral("экран и процессы без срока"));
    case S::orphan: return L(QStringLiteral("panel.awake.orphan"), QStringLiteral("⚠ без сторожа"));
    case S::enabledButOff: return L(QStringLiteral("panel.awake.enabledButOff"), QStringLiteral("не сработало"));
    case S::foreign: return L(QStringLiteral("panel.awake.foreign"), QStringLiteral("запрет не наш"));
    case S::needsSetup: return L(QStringLiteral("panel.awake.needsSetup"), QStringLiteral("пароль один раз"));
    case S::off: return {};
    }
    return {};
}

QString QuickPanelState::savedTimeText(const QDateTime& now) {
    return savedTimeText(now, MonthlyStats::snapshot(now).record.savedSeconds());
}

QString QuickPanelState::savedTimeText(const QDateTime& now, std::optional<double> savedSeconds) {
    const auto parts = savedSeconds ? StatsFormat::duration(*savedSeconds) : std::nullopt;
    if (!parts) return {};
    const QString minutes = QString::number(parts->minutes) + QLatin1Char(' ') +
                            L(QStringLiteral("stats.unit.minute"), QStringLiteral("мин"));
    const QString hours = QString::number(parts->hours) + QLatin1Char(' ') + L(QStringLiteral("stats.unit.hour"), QStringLiteral("ч"));
    const QString amount = parts->hours == 0     ? minutes
                           : parts->minutes == 0 ? hours
                                                 : hours + QLatin1Char(' ') + minutes;
    return L(QStringLiteral("panel.savedTime"), QStringLiteral("≈ %1$@ сэкономлено за %2$@"), {amount, StatsFormat::monthName(now)});
}

void QuickPanelState::refresh() {
    history = dictationHistory();
    cloudActions = cloudHistory();
    ClipboardManager& clipboard = ClipboardManager::shared();
    clips = clipboard.items();
    layoutOn = neighbours_.layoutEnabled();
    spellOn = neighbours_.spellEnabled();
    quickOn = isQuickActionsEnabled();
    polishOn = isPolishEnabled();
    polishKey = polishHotkeyName();
    pausedLeft = DictationPause::isActive() ? DictationPause::minutesLeft() : 0;
    // One read of the store per refresh: the count and the rows come from the same listing.
    const QList<MeetingStore::Folder> folders = MeetingStore::all();
    meetings = int(folders.size());
    meetingRows.clear();
    for (qsizetype i = 0; i < std::min<qsizetype>(folders.size(), meetingsFlyoutRowCap); ++i)
        meetingRows.append(meetingRow(folders[i]));
    meetingRecording = neighbours_.meetingRecording();
    commandOn = currentCommandHotkey().has_value();
    clipboardOn = clipboard.isEnabled();
    meetingHotkeyOn = neighbours_.meetingHotkeyEnabled();
    awakeHours = StayAwake::hours();
    dictationKeyTitle = hotkeyTitle(currentHotkey());
    commandKeyTitle = hotkeyTitle(currentCommandHotkey());
    shortcutHintVisible = !Defaults::shared().boolValue(shortcutHintDismissedKey);
    onboardingNeedsResume = neighbours_.onboardingCanResume();
    notice = currentNotice();
    savedTime = savedTimeText(Clock::shared().now());
    syncStayAwake();
    emit changed();
}

void QuickPanelState::syncStayAwake() {
    awakeUsable = StayAwake::isSupported;
    awakeOn = StayAwake::isEnabled();
    awakeHint = awakeHintText(StayAwake::status(), StayAwake::armedUntil());
    emit changed();
}

void QuickPanelState::setReady(bool value) {
    if (ready == value) return;
    ready = value;
    emit readyChanged();
    emit changed();
}

void QuickPanelState::dismissShortcutHint() {
    Defaults::shared().set(shortcutHintDismissedKey, true);
    shortcutHintVisible = false;
    emit changed();
}

void QuickPanelState::stepGeneration() {
    ++flyoutCloseGeneration;
    flyoutCloseWork.cancel();
    flyoutCloseWork.reset();
}

void QuickPanelState::setFlyout(std::optional<FlyoutKind> kind) {
    if (flyout == kind) return;
    flyout = kind;
    emit flyoutChanged();
    emit changed();
}

void QuickPanelState::openFlyout(FlyoutKind kind) {
    stepGeneration();
    setFlyout(kind);
}

void QuickPanelState::updateFlyoutTriggerHover(FlyoutKind kind, bool inside, double) {
    if (inside)
        openFlyout(kind);
    else
        scheduleFlyoutClose(kind);
}

void QuickPanelState::scheduleFlyoutClose(FlyoutKind kind) {
    if (flyout != kind) return;
    stepGeneration();
    const int generation = flyoutCloseGeneration;
    std::weak_ptr<QuickPanelState*> model = self_;
    flyoutCloseWork = flyoutCloseScheduler(flyoutCloseDelay, [model, generation, kind] {
        const auto alive = model.lock();
        if (!alive) return;
        QuickPanelState& st = **alive;
        if (st.flyoutCloseGeneration != generation || st.flyout != kind) return;
        st.flyoutCloseWork.reset();
        st.setFlyout(std::nullopt);
    });
}

void QuickPanelState::updateFlyoutBodyHover(FlyoutKind kind, bool inside) {
    if (flyout != kind) return;
    if (inside)
        stepGeneration();
    else
        scheduleFlyoutClose(kind);
}

void QuickPanelState::closeFlyoutImmediately() {
    stepGeneration();
    setFlyout(std::nullopt);
}

void QuickPanelState::reportSectionCapTops(const QMap<FlyoutKind, double>& tops) {
    if (tops == sectionCapTops) return;
    sectionCapTops = tops;
    if (onSectionCapTops) onSectionCapTops();
}

}  // namespace murmelo
