#include "ui/AppState.h"

#include "base/BuildStamp.h"
#include "base/Defaults.h"
#include "platform/MainQueue.h"
#include "platform/RunningApplication.h"
#include "platform/Service.h"
#include "base/Log.h"
#include "ui/AppPalette.h"
#include "ui/RecordingSign.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

namespace murmelo {
namespace {

AppState::PresenceFactory& presenceFactory() {
    static AppState::PresenceFactory factory;
    return factory;
}

// Trays do not tint template images, so the silhouette follows the desktop's palette, not the
// theme our own windows were given.
bool darkBar() { return AppPalette::desktopIsDark(); }

bool isThisApplication(const AppIdentity& app) {
    if (app.pid == QCoreApplication::applicationPid()) return true;
    const auto own = RunningApplication::shared().bundleIdentifier();
    return own && !own->isEmpty() && app.bundleIdentifier == *own;
}

}  // namespace

StatusItem::StatusItem() : tray_(std::make_unique<QSystemTrayIcon>()) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) emit clicked(false, QGuiApplication::queryKeyboardModifiers());
        else if (reason == QSystemTrayIcon::Context) emit clicked(true, QGuiApplication::queryKeyboardModifiers());
    });
}

StatusItem::~StatusItem() { tray_->hide(); }

bool StatusItem::eventFilter(QObject* watched, QEvent* event) {
    // The toolkit embeds the icon as a widget of its own, made again whenever a tray appears;
    // it is known by its place, since a meeting's icon is one too.
    if (event->type() != QEvent::Enter || !watched->inherits("QSystemTrayIconSys")) return false;
    const auto* icon = static_cast<QWidget*>(watched);
    const QRect at = tray_->geometry();
    if (at.isValid() && QRect(icon->mapToGlobal(QPoint(0, 0)), icon->size()) == at) emit pointerCame();
    return false;
}

void StatusItem::setMode(const OrbIconMode& mode) {
    mode_ = mode;
    QIcon icon;
    const bool dark = darkBar();
    for (double scale : {1.0, 2.0}) {
        QPixmap pm = QPixmap::fromImage(orbBarIcon(mode, scale, dark));
        pm.setDevicePixelRatio(scale);
        icon.addPixmap(pm);
    }
    tray_->setIcon(icon);
}

void StatusItem::setTitle(const QString& title) {
    title_ = title;
    tray_->setToolTip(QStringLiteral("Ondrix") + title);
}

QIcon StatusItem::icon() const { return tray_->icon(); }

QRect StatusItem::geometry() const { return tray_->geometry(); }

void AppState::setPresenceFactory(PresenceFactory factory) { presenceFactory() = std::move(factory); }

AppState::AppState(std::unique_ptr<LadderPresence> ladder, std::unique_ptr<DropPresence> drop) {
    if ((!ladder || !drop) && presenceFactory()) {
        auto made = presenceFactory()();
        if (!ladder) ladder = std::move(made.first);
        if (!drop) drop = std::move(made.second);
    }
    ladder_ = ladder ? std::move(ladder) : std::make_unique<LadderPresence>();
    drop_ = drop ? std::move(drop) : std::make_unique<DropPresence>();
    // The lens of the quick panel follows the drop back to rest.
    drop_->returnedToIdle = [this] {
        if (dropState_ == DropState::idle) return;
        dropState_ = DropState::idle;
        emit dropStateChanged();
    };
    openMenu = [this](QMenu* menu) {
        const QRect at = item ? item->geometry() : QRect();
        menu->popup(at.isValid() ? at.bottomLeft() : QCursor::pos());
    };
}

AppState::~AppState() = default;

AppState& AppState::shared() {
    // Tests that watch the real indicators install a hub of their own.
    if (auto* installed = installedService<AppState>()) return *installed;
    static AppState* hub = new AppState;  // lives as long as the process
    return *hub;
}

bool AppState::barIconLit() { return Defaults::shared().realBool(QStringLiteral("barIconLit")).value_or(false); }

void AppState::idle() {
    ++indGen_;
    setMicLive(false);
    setBar(OrbIconMode::templated());
    ladder_->set(LadderState::rest);
    setDrop(DropState::idle, false, false);
}

void AppState::succeeded(bool cloud) {
    ++indGen_;
    setMicLive(false);
    setBar(OrbIconMode::templated());
    ladder_->set(LadderState::rest);
    setDrop(DropState::succeeded, false, cloud);
}

void AppState::recording(const QString& /*app*/, const QIcon& /*icon*/) {
    ++indGen_;
    // No desktop here shows its own sign of a live microphone: the icon lights whatever
    // "barIconLit" says, so that an open microphone is always seen.
    setBar(OrbIconMode::chrome());
    setMicLive(true);
    ladder_->set(LadderState::live);
    setDrop(DropState::recording, false, false);
}

void AppState::recordingQuickReply() {
    ++indGen_;
    setBar(OrbIconMode::solid(OrbColors::purple()));
    setMicLive(true);
    ladder_->set(LadderState::live);
    setDrop(DropState::recording, false, true);
}

void AppState::generatingQuickReply() {
    ++indGen_;
    setBar(OrbIconMode::solid(OrbColors::purple()));
    setMicLive(false);
    ladder_->set(LadderState::think);
    setDrop(DropState::recognizing, false, true);
}

void AppState::transcribing(bool cloud) {
    ++indGen_;
    setBar(barIconLit() ? OrbIconMode::chrome() : OrbIconMode::templated());
    setMicLive(false);
    ladder_->set(LadderState::think);
    setDrop(DropState::recognizing, false, cloud);
}

void AppState::transcribeFailed() { failed(OrbColors::orange()); }

void AppState::captureFailed() { failed(OrbColors::red()); }

void AppState::failed(const QColor& color) {
    const qint64 G = ++indGen_;
    setBar(OrbIconMode::solid(color));
    setMicLive(false);
    ladder_->set(LadderState::error);
    setDrop(DropState::idle, false, false);
    // No cancellation: a newer state simply makes the fall-back a no-op.
    QPointer<AppState> self(this);
    MainQueue::shared().after(FAILURE_FALLBACK_SECONDS, [self, G] {
        if (!self || self->indGen_ != G) return;
        self->setBar(OrbIconMode::templated());
        self->ladder_->set(LadderState::rest);
    });
}

void AppState::setMeetingRecording(bool on) {
    if (meetingRecording_ == on) return;
    meetingRecording_ = on;
    setBar(barMode_);
    setMicLive(micLive_);
}

void AppState::setMicLive(bool live) {
    micLive_ = live;
    const bool open = micLive_ || meetingRecording_;
    // Asked again each time the microphone opens: a tray host may have come or gone meanwhile.
    if (open && !micOpen_ && item && trayHostAvailable) trayShowsItem_ = trayHostAvailable();
    micOpen_ = open;
    updateRecordingSign();
}

void AppState::updateRecordingSign() {
    const bool wanted =
        recordingSignWanted(micOpen_, bool(item), !trayHostAvailable || trayShowsItem_);
    if (!wanted) {
        recordingSign_.reset();
        return;
    }
    if (recordingSign_) return;
    if (!recordingSignLogged_) {
        recordingSignLogged_ = true;
        logLine(QStringLiteral("присутствие: ни трея, ни капли - открытый микрофон показывает своя красная точка"));
    }
    auto sign = std::make_unique<RecordingSign>();
    sign->showAt(RecordingSign::placement());
    recordingSign_ = std::move(sign);
}

void AppState::setBar(const OrbIconMode& mode) {
    barMode_ = mode;
    if (!item) return;
    // A meeting's microphone stays open under every other state but a coloured one.
    item->setMode(meetingRecording_ && mode == OrbIconMode::templated() ? OrbIconMode::chrome() : mode);
    item->setTitle(BuildStamp::isWork() ? QStringLiteral(" ") + BuildStamp::badge() : QString());
}

void AppState::ensureStatusItem() {
    if (item) return;
    auto made = std::make_unique<StatusItem>();
    made->setMode(meetingRecording_ ? OrbIconMode::chrome() : OrbIconMode::templated());
    barMode_ = OrbIconMode::templated();
    connect(made.get(), &StatusItem::clicked, this, &AppState::statusItemClicked);
    connect(made.get(), &StatusItem::pointerCame, this, [] { QuickPanelController::shared().prepareAhead(); });
    made->tray().show();
    item = std::move(made);
    if (trayHostAvailable) trayShowsItem_ = trayHostAvailable();
    updateRecordingSign();
}

void AppState::setDrop(DropState state, bool particleOnly, bool cloud) {
    drop_->set(state, particleOnly, cloud);
    if (state == dropState_) return;
    dropState_ = state;
    emit dropStateChanged();
}

void AppState::removeStatusItem() {
    item.reset();
    updateRecordingSign();
}

void AppState::statusItemClicked(bool rightMouse, Qt::KeyboardModifiers modifiers) {
    statusItemClickedAt(rightMouse, modifiers, item ? item->geometry() : QRect());
}

void AppState::statusItemClickedAt(bool rightMouse, Qt::KeyboardModifiers modifiers, const QRect& iconFrame) {
    if ((rightMouse || (modifiers & Qt::ControlModifier)) && appMenu && item) {
        if (openMenu) openMenu(appMenu);
        return;
    }
    rememberFrontApp();
    QuickPanelController& panel = QuickPanelController::shared();
    std::optional<ScreenInfo> screen;
    if (iconFrame.isValid()) {
        const QPointF centre = QRectF(iconFrame).center();
        panel.anchorX = centre.x();
        // The same flip brings the window system's place back into the model.
        panel.anchorIcon = Screens::shared().toNative(QRectF(iconFrame));
        // The panel's screens are the platform's model, the icon's place the window system's.
        const Screens& screens = Screens::shared();
        for (const ScreenInfo& s : screens.screens())
            if (screens.toNative(s.frame).contains(centre)) {
                screen = s;
                break;
            }
    } else {
        panel.anchorX.reset();
        panel.anchorIcon.reset();
    }
    panel.toggle(screen);
    panel.takeKeyboard();
}

void AppState::rememberFrontApp() {
    const auto front = Workspace::shared().frontmostApplication();
    if (!front || isThisApplication(*front)) return;
    frontAppBeforeMenu = front;
}

}  // namespace murmelo
