#include "meetings/MeetingIndicator.h"

#include "base/Localization.h"
#include "base/Log.h"
#include "meetings/MeetingCapture.h"
#include "meetings/MeetingConsent.h"
#include "meetings/MeetingHotkey.h"
#include "meetings/MeetingStore.h"
#include "ui/AlertPresenter.h"
#include "ui/AppState.h"

#include <QAction>
#include <QDesktopServices>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QUrl>

namespace murmelo {
namespace {

constexpr double kTickPeriod = 1.0;

QColor colourOf(const QString& name) {
    if (name == QLatin1String("red")) return QColor(255, 59, 48);
    if (name == QLatin1String("orange")) return QColor(255, 149, 0);
    if (name == QLatin1String("green")) return QColor(52, 199, 89);
    return {};
}

// The mark of the title as an icon: a filled dot for "●", a ring around a dot for "◉", with
// a small green tick once the participants were told.
QIcon markIcon(const QList<MeetingIndicator::Run>& runs) {
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    if (runs.isEmpty()) return QIcon(pixmap);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = colourOf(runs.front().colour);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (runs.front().text.startsWith(QStringLiteral("◉"))) {
        p.setPen(QPen(colour, 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(22, 22), 17, 17);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(22, 22), 9, 9);
    } else {
        p.drawEllipse(QPointF(22, 22), 17, 17);
    }
    for (const MeetingIndicator::Run& run : runs) {
        if (run.text != QStringLiteral(" ✓")) continue;
        p.setPen(QPen(colourOf(run.colour), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(26, 34), QPointF(32, 40), QPointF(42, 26)}));
    }
    return QIcon(pixmap);
}

void openWithFileManager(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace

MeetingIndicator& MeetingIndicator::shared() {
    static MeetingIndicator* indicator = new MeetingIndicator;  // kept for the life of the process
    return *indicator;
}

MeetingIndicator::MeetingIndicator() : openFolder(openWithFileManager) {}

MeetingIndicator::~MeetingIndicator() {
    *alive_ = false;
    timer_.cancel();
}

QString MeetingIndicator::timeText(qint64 s) {
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString MeetingIndicator::writtenText(qint64 written, qint64 offered) {
    return L(QStringLiteral("meeting.written.short"), QStringLiteral("записано %1$d из %2$d с"), {written, offered});
}

QList<MeetingIndicator::Run> MeetingIndicator::titleRuns(qint64 seconds, bool micOnly, bool echoing, bool announced,
                                                         std::optional<std::pair<qint64, qint64>> written) {
    QList<Run> runs;
    if (written) runs << Run{QStringLiteral("⚠ "), QStringLiteral("red"), 11, false};
    else if (micOnly || echoing) runs << Run{QStringLiteral("◉ "), QStringLiteral("orange"), 11, false};
    else runs << Run{QStringLiteral("● "), QStringLiteral("red"), 11, false};
    runs << Run{timeText(seconds), QString(), 11, true};
    if (written) runs << Run{QStringLiteral(" ") + writtenText(written->first, written->second), QStringLiteral("red"), 10, false};
    if (announced) runs << Run{QStringLiteral(" ✓"), QStringLiteral("green"), 10, false};
    if (micOnly)
        runs << Run{QStringLiteral(" ") + L(QStringLiteral("meeting.badge.miconly"), QStringLiteral("только я")),
                    QStringLiteral("orange"), 10, false};
    return runs;
}

QString MeetingIndicator::titleText() const {
    QString out;
    for (const Run& run : title_) out += run.text;
    return out;
}

QStringList MeetingIndicator::menuTitles() const {
    QStringList out;
    if (!menu_) return out;
    for (QAction* a : menu_->actions()) out << (a->isSeparator() ? QString() : a->text());
    return out;
}

void MeetingIndicator::show(const QDateTime& started, bool micOnly) {
    started_ = started;
    announced_ = false;
    micOnly_ = micOnly;
    echoing_ = false;
    echoHint_ = nullptr;
    const bool made = !tray_;
    if (made) buildItem();
    tick();
    // Shown once it has its icon: a tray item without one is refused.
    if (made) tray_->show();
    timer_.cancel();
    scheduleTick();
    // The program's own icon shows the open microphone too: it is there on every desktop
    // that shows this one.
    AppState::shared().setMeetingRecording(true);
}

void MeetingIndicator::buildItem() {
    tray_ = std::make_unique<QSystemTrayIcon>();
    menu_ = std::make_unique<QMenu>();
    QObject::connect(menu_->addAction(L(QStringLiteral("meeting.menu.stop"), QStringLiteral("Остановить запись встречи"))),
                     &QAction::triggered, [this] { stopFromMenu(); });
    menu_->addSeparator();
    QObject::connect(menu_->addAction(L(QStringLiteral("meeting.menu.announce"), QStringLiteral("Сообщить участникам о записи"))),
                     &QAction::triggered, [this] { announceTapped(); });
    menu_->addSeparator();
    QObject::connect(menu_->addAction(L(QStringLiteral("meeting.menu.reveal"), QStringLiteral("Показать файлы записи"))),
                     &QAction::triggered, [this] { revealFolder(); });
    tray_->setContextMenu(menu_.get());
    // A click of either button opens the menu: the item has nothing else to do.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, menu_.get(), [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && menu_) menu_->popup(tray_->geometry().bottomLeft());
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !noTrayLogged_) {
        noTrayLogged_ = true;
        logLine(QStringLiteral("встреча: в сеансе нет области значков - индикатор записи не виден, остановит двойное "
                               "нажатие клавиши диктовки"));
    }
}

void MeetingIndicator::scheduleTick() {
    std::weak_ptr<bool> alive = alive_;
    timer_ = MainQueue::shared().after(kTickPeriod, [this, alive] {
        if (alive.expired() || !started_) return;
        tick();
        scheduleTick();
    });
}

void MeetingIndicator::hide() {
    timer_.cancel();
    timer_ = {};
    started_.reset();
    echoHint_ = nullptr;
    echoing_ = false;
    if (tray_) {
        tray_->hide();
        tray_->setContextMenu(nullptr);
        // The menu may be the sender of the stop that brought us here: delete it later.
        menu_.release()->deleteLater();
        tray_.release()->deleteLater();
    }
    title_.clear();
    AppState::shared().setMeetingRecording(false);
    AppState::shared().setDrop(DropState::idle, false, false);
}

void MeetingIndicator::tick() {
    if (!started_) return;
    AppState::shared().setDrop(DropState::recording, true, false);
    const qint64 s = std::max<qint64>(0, started_->msecsTo(Clock::shared().now()) / 1000);
    std::optional<std::pair<qint64, qint64>> written;
    if (const auto lost = MeetingCapture::shared().shortfall()) written = std::pair{qint64(lost->first), qint64(lost->second)};
    title_ = titleRuns(s, micOnly_, echoing_, announced_, written);
    if (tray_) {
        tray_->setIcon(markIcon(title_));
        tray_->setToolTip(QStringLiteral("Ondrix: ") + titleText());
    }
}

void MeetingIndicator::showEchoHint() {
    if (echoHint_) return;
    const QString hintText = L(QStringLiteral("meeting.hint.echo"), QStringLiteral("Колонки слышны микрофону - убавь громкость"));
    const QString whyText =
        L(QStringLiteral("meeting.hint.echo.why"), QStringLiteral("Собеседник пишется напрямую, от громкости не зависит"));
    if (menu_) {
        auto* hint = new QAction(QStringLiteral("⚠ ") + hintText, menu_.get());
        hint->setEnabled(false);
        QFont bold = hint->font();
        bold.setWeight(QFont::DemiBold);
        hint->setFont(bold);
        auto* why = new QAction(whyText, menu_.get());
        why->setEnabled(false);
        QAction* first = menu_->actions().value(0);
        menu_->insertAction(first, hint);
        menu_->insertAction(first, why);
        menu_->insertSeparator(first);
        echoHint_ = hint;
    }
    echoing_ = true;
    tick();
}

void MeetingIndicator::stopFromMenu() { MeetingHotkey::toggle(); }

void MeetingIndicator::announceTapped() {
    MeetingConsent::copyAnnouncement();
    MeetingCapture::shared().noteAnnounced();
    announced_ = true;
    tick();
    AlertModel alert;
    alert.style = AlertModel::Style::informational;
    alert.title = L(QStringLiteral("meeting.consent.copied"), QStringLiteral("Строка скопирована"));
    alert.informative = L(QStringLiteral("meeting.consent.copied.body"), QStringLiteral("Вставьте её в чат встречи:")) +
                        QStringLiteral("\n\n") + MeetingConsent::announcement();
    alert.buttons = {L(QStringLiteral("common.ok"), QStringLiteral("Понятно"))};
    AlertPresenter::shared().run(alert);
}

void MeetingIndicator::revealFolder() {
    if (openFolder) openFolder(MeetingStore::root());
}

}  // namespace murmelo
