#include "meetings/MeetingsWindow.h"

#include "base/Defaults.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "base/RTL.h"
#include "meetings/MeetingsView.h"
#include "platform/MainQueue.h"
#include "platform/Service.h"
#include "ui/Water.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace murmelo {
namespace {

// The window's frame goes to the settings whenever it moves or changes size, and once more
// as it hides.
class FrameKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
            if (w && (w->isVisible() || event->type() == QEvent::Hide)) MeetingsWindow::saveFrame(w->geometry());
            break;
        default: break;
        }
        return false;
    }
};

}  // namespace

MeetingsWindow& MeetingsWindow::shared() {
    if (auto* installed = installedService<MeetingsWindow>()) return *installed;
    static auto* controller = new MeetingsWindow;  // lives as long as the process
    return *controller;
}

MeetingsWindow::~MeetingsWindow() = default;

std::optional<QRect> MeetingsWindow::savedFrame() {
    const std::optional<QString> text = Defaults::shared().stringValue(FRAME_KEY);
    if (!text) return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

void MeetingsWindow::saveFrame(const QRect& frame) {
    Defaults::shared().set(FRAME_KEY, QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

void MeetingsWindow::showWindow(const std::optional<MeetingStore::Folder>& folder, const std::optional<MeetingNotes::Kind>& kind) {
    state_.reload();
    if (folder) {
        state_.query.clear();
        state_.selected = folder->name();
        state_.kind = kind;
        state_.syncSelection();
        logLine(state_.current() ? QStringLiteral("встречи: открыта «") + folder->name() + QStringLiteral("»")
                                 : QStringLiteral("⚠ встречи: «") + folder->name() + QStringLiteral("» нет в списке"));
    }
    if (!window_) build();
    window_->show();
    window_->raise();
    window_->activateWindow();
    // An X11 window manager may keep the focus where the user's last click went: the window is
    // then raised without it. It answers later, so the check waits a second.
    QPointer<QWidget> shown = window_.get();
    MainQueue::shared().after(1.0, [shown] {
        if (shown && shown->isVisible() && QGuiApplication::platformName() == QLatin1String("xcb") && !shown->isActiveWindow())
            logLine(QStringLiteral("встречи: оконный менеджер не дал окну фокус — окно поднято без фокуса"));
    });
}

void MeetingsWindow::build() {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(L(QStringLiteral("meetings.window.title"), QStringLiteral("Встречи")));
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowMaximizeButtonHint);
    // Closing hides the window; the model keeps its selection, search and tab for the next opening.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    // The view declares its own minimum size; it draws again whenever the model changes.
    layout->addWidget(new MeetingsView(state_, Water{dark, false}, window.get()));
    RTL::apply(window.get());
    if (const std::optional<QRect> saved = savedFrame()) {
        window->setGeometry(*saved);
    } else {
        window->resize(WIDTH, HEIGHT);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - QPoint(WIDTH / 2, HEIGHT / 2));
    }
    window->installEventFilter(new FrameKeeper(window.get()));
    window_ = std::move(window);
}

}  // namespace murmelo
