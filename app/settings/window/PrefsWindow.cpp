#include "settings/window/PrefsWindow.h"

#include "base/AppLanguage.h"
#include "base/BuildStamp.h"
#include "base/Localization.h"
#include "base/Plural.h"
#include "base/Defaults.h"
#include "base/Log.h"
#include "base/RTL.h"
#include "base/Unbuilt.h"
#include "dictation/VoiceCommands.h"
#include "platform/MainQueue.h"
#include "platform/Service.h"
#include "settings/dictation/ModelDownload.h"
#include "settings/window/PrefsView.h"
#include "ui/AlertPresenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace murmelo {

namespace {

// The top-level window: its close is the controller's windowWillClose; the window itself is
// only hidden, so that the next show reuses it.
class PrefsFrame final : public QWidget {
public:
    explicit PrefsFrame(std::function<void()> willClose) : willClose_(std::move(willClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        if (willClose_) willClose_();
        QWidget::closeEvent(event);
    }
    // Escape closes the window, as it does a dialog; a control that uses the key keeps it.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> willClose_;
};

}  // namespace

PrefsWindow::PrefsWindow(PrefsOwners& owners) : owners_(owners) {}

PrefsWindow::~PrefsWindow() {
    // The window's close during destruction must not reach a half-destroyed controller.
    if (window_) window_->hide();
}

PrefsWindow& PrefsWindow::shared() {
    if (auto* installed = installedService<PrefsWindow>()) return *installed;
    static LivePrefsOwners* owners = new LivePrefsOwners;
    static PrefsWindow* controller = new PrefsWindow(*owners);
    return *controller;
}

// ---- show

void PrefsWindow::show(PrefsTab tab) {
    state_.setTab(tab);
    // The statistics page that showStatistics armed stays for exactly this one show.
    if (state_.statisticsRouteArmed) state_.statisticsRouteArmed = false;
    else state_.setShowsStatistics(false);
    if (!window_) build();
    refresh();
    QPointer<PrefsWindow> self(this);
    owners_.setClipboardOnChange([self] {
        if (self) self->state_.setClipboardItems(self->owners_.clipboardItems());
    });
    // A minimized window comes back as it was: show() alone leaves it iconified.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    checkActivation();
    refit();
}

void PrefsWindow::showStatistics() {
    owners_.activateStatistics();
    // The month the statistics count in now: theirs is the program's clock.
    state_.selectStatistics(Clock::shared().now());
    state_.statisticsRouteArmed = true;
    show(PrefsTab::home);
}

void PrefsWindow::checkActivation() {
    // X11 window managers may refuse focus to a window that did not get the user's click; the
    // window is then raised but not active, which is all a second copy's request can do.
    // Asked a second later: the window manager answers the request asynchronously.
    QPointer<PrefsWindow> self(this);
    MainQueue::shared().after(1.0, [self] {
        if (!self || !self->window_ || !self->window_->isVisible()) return;
        if (QGuiApplication::platformName() == QLatin1String("xcb") && !self->window_->isActiveWindow())
            logLine(QStringLiteral("настройки: оконный менеджер не дал окну фокус — окно поднято без фокуса"));
    });
}

// ---- window

void PrefsWindow::build() {
    QPointer<PrefsWindow> self(this);
    // Deferred: the frame never changes inside the layout pass that reported the height.
    state_.onLayout = [self] {
        MainQueue::shared().post([self] {
            if (self) self->refit();
        });
    };
    auto frame = std::make_unique<PrefsFrame>([self] {
        if (self) self->windowWillClose();
    });
    host_ = new PrefsView(state_, *this, frame.get());
    host_->setLayoutDirection(RTL::isActive() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(host_);
    frame->setWindowTitle(L(QStringLiteral("prefs.window.title"), QStringLiteral("Настройки")));
    // Titled and closable; no resize, no minimise.
    frame->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    frame->setFixedWidth(int(PREFS_WINDOW_WIDTH));
    // The frame's height leaves 90 of the screen free: centred, the whole window fits.
    const int height = host_->sizeHint().height();
    frame->resize(int(PREFS_WINDOW_WIDTH), height);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        frame->move(area.center().x() - int(PREFS_WINDOW_WIDTH) / 2, area.top() + std::max(0, (area.height() - height) / 2));
    }
    RTL::apply(frame.get());
    window_ = std::move(frame);
}

std::unique_ptr<QWidget> PrefsWindow::snapshotContent(PrefsState& state) {
    auto view = std::make_unique<PrefsView>(state, *this);
    view->setLayoutDirection(RTL::isActive() ? Qt::RightToLeft : Qt::LeftToRight);
    return view;
}

std::optional<QRectF> PrefsWindow::refittedFrame(const QRectF& frame, double newFrameHeight) {
    if (std::abs(newFrameHeight - frame.height()) <= 0.5) return std::nullopt;
    return QRectF(frame.x(), frame.y() + (frame.height() - newFrameHeight), PREFS_WINDOW_WIDTH, newFrameHeight);
}

void PrefsWindow::refit() {
    if (!window_ || !host_) return;
    if (QLayout* layout = window_->layout()) layout->activate();
    const double h = host_->sizeHint().height();
    if (h <= 0) return;
    // The window system's frame adds its title bar to the content.
    const QRect outer = window_->frameGeometry();
    const double chrome = window_->isVisible() ? outer.height() - window_->geometry().height() : 0;
    // Bottom-left coordinates with the screen's top at 0, as the arithmetic is written.
    const QRectF frame(outer.x(), -(outer.y() + outer.height()), outer.width(), outer.height());
    const auto next = refittedFrame(frame, h + chrome);
    if (!next) return;
    window_->setFixedHeight(int(std::lround(next->height() - chrome)));
    const int top = int(std::lround(-(next->y() + next->height())));
    window_->move(outer.x(), top);
}

// ---- refresh

void PrefsWindow::loadEditor(EditorBuffer& buffer, const QString& ownerText) {
    if (edited(buffer)) return;
    buffer.loaded = ownerText;
    switch (buffer.field) {
    case PrefsModelField::vocabText: state_.setVocabText(ownerText); break;
    case PrefsModelField::replacementsText: state_.setReplacementsText(ownerText); break;
    case PrefsModelField::myWordsText: state_.setMyWordsText(ownerText); break;
    case PrefsModelField::commandsText: state_.setCommandsText(ownerText); break;
    default: break;
    }
}

const QString& PrefsWindow::editorText(PrefsModelField field) const {
    switch (field) {
    case PrefsModelField::vocabText: return state_.vocabText();
    case PrefsModelField::replacementsText: return state_.replacementsText();
    case PrefsModelField::myWordsText: return state_.myWordsText();
    default: return state_.commandsText();
    }
}

bool PrefsWindow::edited(const EditorBuffer& buffer) const { return editorText(buffer.field) != buffer.loaded; }

void PrefsWindow::refresh() {
    rebuildVocabScopes();
    loadEditor(vocabBuffer_, scopeVocab());
    rebuildReplyScopes();
    refreshKeys();
    refreshHomeSettings();
    state_.setAutostartOn(owners_.autostartEnabled());
    state_.setRecogLang(owners_.recognitionLanguage());
    loadEditor(replacementsBuffer_, owners_.replacementsRaw());
    loadEditor(myWordsBuffer_, owners_.personalWordsJoined());
    state_.setMyWordsBudget(myWordsBudgetLine());
    state_.setMyWordsSaved(QString());
    const QString commands = owners_.voiceCommandsText();
    loadEditor(commandsBuffer_, commands.isEmpty() ? VOICE_COMMANDS_SAMPLE : commands);
    state_.setGlobalSignature(owners_.defaultSignature());
    state_.setCloudOn(owners_.quickActionsCloudEnabled());
    state_.setReplyAutoInsertOn(owners_.screenReplyAutoInsert());
    state_.setClipOn(owners_.clipboardEnabled());
    state_.setClipboardItems(owners_.clipboardItems());
    state_.setClipboardNote(QString());
    state_.setPresence(owners_.presenceStyle());
    state_.setLogTextOn(owners_.logUserText());
    state_.setBuildPanelOn(owners_.buildPanelShown());
    state_.setAppearance(Appearance::current());
    state_.setOrbStyle(OrbStyle::current());
    state_.setModelID(owners_.selectedModelID());
    PrefsBoolMap downloaded;
    for (const PrefsOwners::Model& m : owners_.models()) downloaded.insert(m.id, owners_.isDownloaded(m.id));
    state_.setModelDownloaded(downloaded);
    refreshStayAwake();
    state_.setDictationHistoryOn(owners_.dictationHistoryEnabled());
    const QStringList history = owners_.dictationHistory();
    state_.setDictationHistoryCount(history.size());
    state_.setDictationHistoryItems(history);
    state_.setAppLanguage(owners_.appLanguage());
    // The note stays for as long as the stored choice would load other texts than these.
    state_.setAppLanguageRestartNeeded(languageDiffersFromLoaded());
    state_.setMeetingAudioDays(owners_.meetingAudioDays());
    state_.setMeetingPolishOn(owners_.meetingPolishEnabled());
    refreshDiskLine();
    refreshSelectionLine();
}

void PrefsWindow::refreshKeys() {
    state_.setDictationKey(owners_.dictationKey());
    state_.setCommandKey(owners_.commandKey().value_or(COMMAND_HOTKEY_OFF));
}

void PrefsWindow::refreshHomeSettings() {
    state_.setTypingToolsAvailable(owners_.typingToolsAvailable());
    state_.setLayoutEnabled(owners_.layoutEnabled());
    state_.setSmartCleanupMode(owners_.smartCleanupMode());
    state_.setPunctuationEnabled(owners_.polishEnabled());
    state_.setPunctuationKey(owners_.polishKey().value_or(POLISH_HOTKEY_OFF));
    state_.setCorrectorMissing(owners_.correctorMissingReason());
    state_.setSelectionActionsEnabled(owners_.quickActionsEnabled());
    state_.setMeetingGestureEnabled(owners_.meetingGestureEnabled());
    state_.setMeetingGestureAvailable(owners_.meetingGestureSupported(owners_.dictationKey()));
}

void PrefsWindow::refreshStayAwake() {
    const PrefsOwners::StayAwakeState s = owners_.stayAwake();
    state_.setStayAwakeOn(s.enabled);
    state_.setStayAwakeUsable(StayAwake::isSupported);
    state_.setStayAwakeStatus(s.statusText);
    state_.setStayAwakeHours(s.hours);
    state_.setStayAwakeFloor(s.batteryFloor);
    state_.setStayAwakeOrphan(s.orphan);
}

void PrefsWindow::refreshDiskLine() {
    const qint64 total = unusedModelBytes();
    if (total > 0) {
        state_.setDiskText(L(QStringLiteral("prefs.disk.unused"), QStringLiteral("Неиспользуемые модели: %1$@"),
                             {owners_.humanBytes(total)}));
        // Files a running download may be about to replace are not offered, whatever refreshes.
        state_.setCleanupEnabled(!downloading());
    } else {
        state_.setDiskText(L(QStringLiteral("prefs.disk.none"), QStringLiteral("Нет моделей для удаления")));
        state_.setCleanupEnabled(false);
    }
}

void PrefsWindow::refreshSelectionLine() {
    QString title = QStringLiteral("—");
    const QString selected = owners_.selectedModelID();
    for (const PrefsOwners::Model& m : owners_.models())
        if (m.id == selected) title = m.shortTitle;
    state_.setFooter(L(QStringLiteral("prefs.model.selection"), QStringLiteral("Выбрана: %1$@"), {title}));
}

void PrefsWindow::setFooter(const PrefsOwners::Model& active, const QString& suffix) {
    state_.setFooter(
        L(QStringLiteral("prefs.model.status"), QStringLiteral("Модель: %1$@ · %2$@"), {active.shortTitle, suffix}));
}

// ---- home page choices

void PrefsWindow::pickAppearance(AppAppearance appearance) {
    Appearance::setCurrent(appearance);
    state_.setAppearance(Appearance::current());
}

void PrefsWindow::pickOrbStyle(AppOrbStyle style) {
    OrbStyle::setCurrent(style);
    state_.setOrbStyle(OrbStyle::current());
}

void PrefsWindow::pickPresence(PresenceStyle style) {
    owners_.setPresenceStyle(style);
    // What the store holds now, not the click as such.
    state_.setPresence(owners_.presenceStyle());
}


// ---- history page

void PrefsWindow::toggleDictationHistory() {
    const bool was = state_.dictationHistoryOn();
    owners_.setDictationHistoryEnabled(!was);
    state_.setDictationHistoryOn(owners_.dictationHistoryEnabled());
    logLine(QStringLiteral("надиктовки: сохранение ") + (was ? QStringLiteral("выключено") : QStringLiteral("включено")));
}

namespace {

// Destructive actions ask first; only the first button acts.
bool confirmed(const QString& title, const QString& informative, const QString& ok) {
    const int answer = AlertPresenter::shared().run(
        {AlertModel::Style::warning, title, informative,
         {ok, L(QStringLiteral("prefs.dictationHistory.clear.cancel"), QStringLiteral("Отмена"))}});
    return answer == 0;
}

}  // namespace

void PrefsWindow::clearDictationHistory() {
    const QStringList history = owners_.dictationHistory();
    if (history.isEmpty()) return;
    if (!confirmed(L(QStringLiteral("prefs.dictationHistory.clear.title"), QStringLiteral("Очистить историю надиктовок?")),
                   Plural::format(history.size(), QStringLiteral("prefs.dictationHistory.clear.body"),
                                  QStringLiteral("Из меню Ondrix пропадёт %1$@ последняя надиктовка. Это действие нельзя отменить."),
                                  QStringLiteral("Из меню Ondrix пропадут %1$@ последние надиктовки. Это действие нельзя отменить."),
                                  QStringLiteral("Из меню Ondrix пропадут последние %1$@ надиктовок. Это действие нельзя отменить."),
                                  {qint64(history.size())}),
                   L(QStringLiteral("prefs.dictationHistory.clear.ok"), QStringLiteral("Очистить"))))
        return;
    owners_.clearDictationHistory();
    const QStringList after = owners_.dictationHistory();
    state_.setDictationHistoryCount(after.size());
    state_.setDictationHistoryItems(after);
}

void PrefsWindow::toggleClip() {
    const bool was = state_.clipOn();
    owners_.setClipboardEnabled(!was);
    state_.setClipOn(owners_.clipboardEnabled());
    logLine(QStringLiteral("буфер: запоминание ") + (was ? QStringLiteral("выкл") : QStringLiteral("вкл")));
}

void PrefsWindow::insertClipboardItem(const ClipItem& item) {
    // With no application remembered (the window came from a second copy or at start, before
    // any menu or panel) nothing asked for the text: whatever happens to be in front must not
    // get it. The entry is copied instead and the window stays to say so.
    if (!owners_.pasteTargetKnown()) {
        owners_.markClipboardItemUsed(item.id);
        owners_.copyText(item.text);
        state_.setClipboardNote(L(QStringLiteral("prefs.clipboard.copiedNoTarget"),
                                  QStringLiteral("Фрагмент скопирован в буфер: вставьте его сами (Ctrl+V).")));
        logLine(QStringLiteral("вставка из истории буфера: приложение для вставки неизвестно — фрагмент скопирован"));
        return;
    }
    state_.setClipboardNote(QString());
    // Only hidden, not closed: the window keeps following the clipboard history.
    if (window_) window_->hide();
    owners_.markClipboardItemUsed(item.id);
    owners_.pasteReturningFocus(item.text, QStringLiteral("истории буфера"));
}

void PrefsWindow::toggleClipboardPin(const QString& id) {
    owners_.toggleClipboardPin(id);
    state_.setClipboardItems(owners_.clipboardItems());
}

void PrefsWindow::deleteClipboardItem(const QString& id) {
    owners_.deleteClipboardItem(id);
    state_.setClipboardItems(owners_.clipboardItems());
}

void PrefsWindow::clearClipboardHistory() {
    const std::vector<ClipItem> items = owners_.clipboardItems();
    if (items.empty()) return;
    const int pinned = int(std::count_if(items.begin(), items.end(), [](const ClipItem& i) { return i.pinned; }));
    const QString detail =
        pinned > 0 ? L(QStringLiteral("clipboard.clearConfirm.pinned"), QStringLiteral("Закреплённые (%1$@) останутся."), {pinned})
                   : L(QStringLiteral("clipboard.clearConfirm.all"), QStringLiteral("Все записи будут удалены."));
    if (!confirmed(L(QStringLiteral("clipboard.clearConfirm.title"), QStringLiteral("Очистить историю буфера?")), detail,
                   L(QStringLiteral("prefs.clipboard.clear"), QStringLiteral("Очистить"))))
        return;
    owners_.clearUnpinnedClipboard();
    state_.setClipboardItems(owners_.clipboardItems());
}

// ---- meetings page

void PrefsWindow::toggleMeetingGesture() {
    if (!state_.meetingGestureAvailable()) return;
    owners_.setMeetingGestureEnabled(!state_.meetingGestureEnabled());
    refreshHomeSettings();
}

// ---- keys and switches of the home page

void PrefsWindow::pickDictationKey(qint64 code) {
    owners_.setDictationKey(code);
    refreshKeys();
    // The meeting tile names the dictation key and depends on it.
    refreshHomeSettings();
}

void PrefsWindow::pickCommandKey(qint64 code) {
    owners_.setCommandKey(code);
    refreshKeys();
    refreshHomeSettings();
}

void PrefsWindow::toggleHomePunctuation() {
    // Asked at the moment of the press: without the corrector polish is not switched on.
    if (!state_.punctuationEnabled() && !owners_.correctorMissingReason().isEmpty()) {
        refreshHomeSettings();
        return;
    }
    owners_.setPolishEnabled(!state_.punctuationEnabled());
    refreshHomeSettings();
}

void PrefsWindow::toggleHomeSelectionActions() {
    owners_.setQuickActionsEnabled(!state_.selectionActionsEnabled());
    refreshHomeSettings();
}

void PrefsWindow::toggleHomeLayout() {
    // Asked at the moment of the press: the row may still be on screen from an older refresh.
    if (!owners_.typingToolsAvailable()) return;
    owners_.setLayoutEnabled(!state_.layoutEnabled());
    refreshHomeSettings();
}

void PrefsWindow::toggleMeetingPolish() {
    const bool was = state_.meetingPolishOn();
    if (!was && !owners_.correctorMissingReason().isEmpty()) {
        refreshHomeSettings();
        return;
    }
    Defaults::shared().set(QStringLiteral("meetingPolish"), !was);
    state_.setMeetingPolishOn(owners_.meetingPolishEnabled());
    logLine(QStringLiteral("встречи/полировка: ") + (was ? QStringLiteral("выкл") : QStringLiteral("вкл")) +
            QStringLiteral(" (человеком в настройках)"));
}

void PrefsWindow::pickMeetingAudioDays(int days) {
    Defaults::shared().set(QStringLiteral("meetingAudioDays"), qint64(days));
    state_.setMeetingAudioDays(owners_.meetingAudioDays());
    logLine(QStringLiteral("встречи: срок хранения аудио ") +
            (days == -1 ? QStringLiteral("без ограничения") : QString::number(days) + QStringLiteral(" дн")));
}

void PrefsWindow::openMeetings() { owners_.openMeetings(); }

// ---- application page

void PrefsWindow::pickAppLanguage(const QString& code) {
    if (!owners_.selectAppLanguage(code)) return;
    state_.setAppLanguage(owners_.appLanguage());
    // The texts are loaded once at start: the note stays while the choice differs from them.
    state_.setAppLanguageRestartNeeded(languageDiffersFromLoaded());
    logLine(QStringLiteral("язык интерфейса: ") +
            (code == QLatin1String(AppLanguage::system) ? QStringLiteral("как в системе") : code) +
            QStringLiteral(", нужен перезапуск"));
}

bool PrefsWindow::languageDiffersFromLoaded() const {
    return Localization::languageAtNextStart() != Localization::language();
}

void PrefsWindow::toggleCloud() {
    const bool was = state_.cloudOn();
    owners_.setQuickActionsCloudEnabled(!was);
    state_.setCloudOn(owners_.quickActionsCloudEnabled());
}

void PrefsWindow::toggleReplyAutoInsert() {
    owners_.setScreenReplyAutoInsert(!state_.replyAutoInsertOn());
    state_.setReplyAutoInsertOn(owners_.screenReplyAutoInsert());
}

void PrefsWindow::toggleAutostart() {
    const bool was = state_.autostartOn();
    owners_.setAutostartEnabled(!was);
    // A refusal by the desktop leaves the switch showing the real state.
    state_.setAutostartOn(owners_.autostartEnabled());
}

void PrefsWindow::toggleLogUserText() {
    const bool was = state_.logTextOn();
    Defaults::shared().set(QString::fromLatin1(Log::userTextKey), !was);
    state_.setLogTextOn(owners_.logUserText());
    logLine(was ? QStringLiteral("лог: распознанный текст больше не пишется — только размер")
                : QStringLiteral("лог: распознанный текст ПИШЕТСЯ (включено человеком в настройках)"));
}

void PrefsWindow::revealLog() { owners_.revealLog(); }

void PrefsWindow::toggleBuildPanel() {
    const bool was = state_.buildPanelOn();
    Defaults::shared().set(QString::fromLatin1(BUILD_PANEL_KEY), !was);
    state_.setBuildPanelOn(owners_.buildPanelShown());
    owners_.refreshBuildPanel();
    logLine(QStringLiteral("плашка сборки: ") + (was ? QStringLiteral("выкл") : QStringLiteral("вкл")));
}

// ---- keep-awake card

void PrefsWindow::toggleStayAwake() {
    const bool was = state_.stayAwakeOn();
    owners_.setStayAwakeEnabled(!was);
    state_.setStayAwakeOn(!was);
    logLine(QStringLiteral("stay-awake: галка ") + (was ? QStringLiteral("выкл") : QStringLiteral("вкл")));
    if (was) {
        owners_.releaseStayAwake();
        refreshStayAwake();
        scheduleStayAwakeRefresh();
        return;
    }
    state_.setStayAwakeUsable(false);
    owners_.armStayAwake(stayAwakeArmCompletion());
}

namespace {
QString holdLogValue(int hours) {
    return hours == 0 ? QStringLiteral("без ограничения") : QString::number(hours) + QStringLiteral(" ч");
}
}  // namespace

void PrefsWindow::rearmOrRefresh() {
    // A new limit takes effect only on a fresh lock.
    if (owners_.stayAwake().enabled && owners_.stayAwakeArmed()) {
        owners_.releaseStayAwake();
        auto settled = stayAwakeSettledCompletion();
        owners_.armStayAwake([settled](const StayAwake::ArmResult&) { settled(); });
        return;
    }
    refreshStayAwake();
}

void PrefsWindow::pickStayAwakeHold(int hours) {
    owners_.setStayAwakeHours(hours);
    state_.setStayAwakeHours(owners_.stayAwake().hours);
    logLine(QStringLiteral("stay-awake: срок ") + holdLogValue(int(state_.stayAwakeHours())));
    rearmOrRefresh();
}

void PrefsWindow::pickStayAwakeFloor(int percent) {
    owners_.setStayAwakeFloor(percent);
    state_.setStayAwakeFloor(owners_.stayAwake().batteryFloor);
    logLine(QStringLiteral("stay-awake: пол батареи ") + QString::number(state_.stayAwakeFloor()) + QStringLiteral("%"));
    rearmOrRefresh();
}

void PrefsWindow::stayAwakeRefreshTapped() {
    const PrefsOwners::StayAwakeCheck c = owners_.stayAwakeCheck();
    logLine(QStringLiteral("stay-awake: проверка — SleepDisabled=") + (c.sleepDisabled ? QStringLiteral("1") : QStringLiteral("0")) +
            QStringLiteral(" сторож=") + (c.guardAlive ? QStringLiteral("жив") : QStringLiteral("нет")) +
            QStringLiteral(" жетон=") + (c.token ? QStringLiteral("есть") : QStringLiteral("нет")));
    refreshStayAwake();
}

void PrefsWindow::stayAwakeKeep() {
    // The switch goes on first: while this run holds the lock it never shows off.
    owners_.setStayAwakeEnabled(true);
    state_.setStayAwakeOn(true);
    auto settled = stayAwakeSettledCompletion();
    owners_.armStayAwake([settled](const StayAwake::ArmResult&) { settled(); });
}

void PrefsWindow::stayAwakeFix() {
    owners_.setStayAwakeEnabled(false);
    owners_.holdIdleAssertion(false);
    owners_.forceReleaseStayAwake(stayAwakeSettledCompletion());
}

// ---- close

void PrefsWindow::windowWillClose() {
    stopPoll();
    owners_.setClipboardOnChange({});
    // Only what the user changed is stored: an untouched editor holds a copy that may be stale
    // by now, or a default (the seed terms, the sample commands) that must stay unstored.
    if (edited(vocabBuffer_)) {
        persistCurrentVocabBuffer();
        vocabBuffer_.loaded = state_.vocabText();
    }
    if (edited(commandsBuffer_)) {
        owners_.setVoiceCommandsText(state_.commandsText().trimmed());
        commandsBuffer_.loaded = state_.commandsText();
    }
}

// ---- keep-awake

std::function<void(const StayAwake::ArmResult&)> PrefsWindow::stayAwakeArmCompletion() {
    QPointer<PrefsWindow> self(this);
    return [self](const StayAwake::ArmResult& result) {
        if (!self) return;
        switch (result.kind) {
        case StayAwake::ArmResult::Kind::failed:
            self->owners_.setStayAwakeEnabled(false);
            self->owners_.holdIdleAssertion(false);
            // The switch turns back before the dialog holds the window: under it, the page
            // already shows what holds.
            self->refreshStayAwake();
            AlertPresenter::shared().run(
                {AlertModel::Style::warning,
                 L(QStringLiteral("stayAwake.failed.title"), QStringLiteral("Не удалось запретить сон")),
                 result.message,
                 {}});
            break;
        case StayAwake::ArmResult::Kind::declined:
            self->owners_.setStayAwakeEnabled(false);
            self->owners_.holdIdleAssertion(false);
            break;
        case StayAwake::ArmResult::Kind::armed: break;
        }
        if (self) self->refreshStayAwake();
    };
}

void PrefsWindow::scheduleStayAwakeRefresh() {
    QPointer<PrefsWindow> self(this);
    MainQueue::shared().after(6.0, [self] {
        if (self) self->refreshStayAwake();
    });
}

std::function<void()> PrefsWindow::stayAwakeSettledCompletion() {
    QPointer<PrefsWindow> self(this);
    return [self] {
        if (self) self->refreshStayAwake();
    };
}

}  // namespace murmelo
