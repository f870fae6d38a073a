#include "dictation/Recorder.h"

#include "base/Log.h"
#include "base/TransientFiles.h"
#include "diagnostics/Death.h"
#include "dictation/AudioRoute.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo {
namespace {

void removeQuietly(const std::optional<QString>& path) {
    if (path) QFile::remove(*path);
}

QString yesNo(bool ok) { return ok ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

Recorder::Recorder() : self_(std::make_shared<Recorder*>(this)) {}

Recorder::~Recorder() { routeWatchdog_.cancel(); }

QString Recorder::nextFileName() {
    const quint64 n = ++seq;
    const quint64 ms = quint64(Clock::shared().now().toMSecsSinceEpoch());
    return Folders::join(TransientFiles::own(), FILE_PREFIX + QString::number(ms) + QStringLiteral("_") +
                                                    QString::number(n) + FILE_SUFFIX);
}

void Recorder::prime() {
    if (rec_) return;
    const QString url = nextFileName();
    QString error;
    auto made = AudioRecorder::make(url, &error);
    if (!made) {
        logLine(QStringLiteral("ошибка prime: ") + error);
        rec_.reset();
        primedURL_.reset();
        forgetPrimedForDeath();
        return;
    }
    rec_ = std::move(made);
    primedURL_ = url;
    rememberPrimedForDeath(url);
}

void Recorder::dropRecorder() {
    rec_.reset();
    primedURL_.reset();
}

void Recorder::start() {
    // The press is the take's start, however long the sound server keeps the stream waiting.
    const QDateTime asked = Clock::shared().now();
    if (!rec_) prime();
    forgetPrimedForDeath();
    if (!rec_ || !rec_->record()) {
        logLine(QStringLiteral("⚠ record()=false — пересобираю рекордер и повторяю старт"));
        // Drop the object first: its file must be closed before it goes.
        rec_.reset();
        removeQuietly(primedURL_);
        primedURL_.reset();
        prime();
        forgetPrimedForDeath();
        const bool ok = rec_ && rec_->record();
        logLine(QStringLiteral("повторный record()=") + yesNo(ok));
    }
    activeURL_ = primedURL_;
    startTime_ = asked;
    deadRouteRetried_ = false;
    routeJudged_ = false;
    heardAtCheck_ = 0;
    stallLogged_ = false;
    watchForDeadRoute();
}

void Recorder::watchForDeadRoute() {
    routeWatchdog_.cancel();
    std::weak_ptr<Recorder*> weak = self_;
    routeWatchdog_ = MainQueue::shared().after(DEAD_ROUTE_CHECK_AFTER, [weak] {
        if (auto self = weak.lock()) (*self)->checkDeadRoute();
    });
}

void Recorder::checkDeadRoute() {
    if (!rec_ || !rec_->isRecording()) return;
    // The sound server dropped the stream (it went away or was restarted): a fresh one goes
    // on into the same file, tried again at every check until the server is back.
    if (!rec_->inputAlive()) {
        logLine(QStringLiteral("⚠ вход пропал во время записи — открываю заново, запись продолжается в тот же файл, "
                               "устройство: ") +
                AudioRoute::currentInputName());
        reopenRoute();
        watchForDeadRoute();
        return;
    }
    const qint64 heard = rec_->samplesHeard();
    const bool arrived = heard > heardAtCheck_;
    heardAtCheck_ = heard;
    if (!arrived) {
        // A stalled server keeps its stream and hands over what it holds once it runs again:
        // reopening would throw that away.
        if (!stallLogged_) {
            stallLogged_ = true;
            // The device is not named: asking a server that stands still would stall us too.
            logLine(QStringLiteral("⚠ звук не приходит — звуковой сервер стоит, запись ждёт его"));
        }
        watchForDeadRoute();
        return;
    }
    if (!routeJudged_) {
        rec_->updateMeters();
        const float power = rec_->averagePower(0);
        if (power > DEAD_ROUTE_POWER_DB) {
            routeJudged_ = true;
        } else if (deadRouteRetried_) {
            routeJudged_ = true;
            logLine(QStringLiteral("⚠ маршрут молчит и после пересборки — устройство ввода недоступно (") +
                    AudioRoute::currentInputName() + QStringLiteral(")"));
        } else {
            deadRouteRetried_ = true;
            logLine(QStringLiteral("⚠ маршрут мёртв через 0.5с (") + QString::asprintf("%.0f", double(power)) +
                    QStringLiteral(" дБ = цифровой ноль) — открываю вход заново, запись продолжается в тот же файл, "
                                   "устройство: ") +
                    AudioRoute::currentInputName());
            reopenRoute();
            heardAtCheck_ = rec_->samplesHeard();
        }
    }
    // Watched to the end: a server may go away at any moment of the take.
    watchForDeadRoute();
}

bool Recorder::reopenRoute() {
    QString error;
    const bool ok = rec_->reopen(&error);
    logLine(QStringLiteral("перезапуск записи на свежем маршруте: ") +
            (ok ? QStringLiteral("ок") : QStringLiteral("не удался (") + error + QStringLiteral(")")));
    return ok;
}

std::optional<Recorder::Take> Recorder::stop() {
    routeWatchdog_.cancel();
    routeWatchdog_.reset();
    if (rec_ && startTime_ && activeURL_) {
        rec_->stop();
        const double missing = rec_->secondsMissing();
        rec_.reset();
        const double dur = double(startTime_->msecsTo(Clock::shared().now())) / 1000.0;
        const QString url = *activeURL_;
        primedURL_.reset();
        startTime_.reset();
        activeURL_.reset();
        return Take{dur, url, missing};
    }
    logLine(QStringLiteral("рекордер: отдать файл нечем — рекордер ") +
            (rec_ ? QStringLiteral("есть") : QStringLiteral("отсутствует")) + QStringLiteral(", ") +
            QStringLiteral("время старта ") + (startTime_ ? QStringLiteral("есть") : QStringLiteral("пусто")) +
            QStringLiteral(", ") + QStringLiteral("файл ") +
            (activeURL_ ? QStringLiteral("заведён") : QStringLiteral("не заведён")));
    return std::nullopt;
}

void Recorder::discardPrimedIfIdle() {
    if (!rec_ || rec_->isRecording() || !primedURL_) return;
    const QString path = *primedURL_;
    dropRecorder();
    forgetPrimedForDeath();
    QFile::remove(path);
}

void Recorder::forceRebuild() {
    if (rec_ && rec_->isRecording()) return;
    dropRecorder();
    prime();
}

double Recorder::currentLevel() {
    if (!rec_ || !rec_->isRecording()) return 0;
    rec_->updateMeters();
    const double p = rec_->averagePower(0);
    if (p <= -50) return 0;
    return std::clamp(std::pow((p + 50) / 50, 1.4), 0.0, 1.0);
}

namespace {

QStringList recordingNames(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(Recorder::FILE_PREFIX) && name.endsWith(Recorder::FILE_SUFFIX)) out << name;
    return out;
}

// A recording whose header still claims no audio: the recorder writes the real size only
// when the take ends, so the process that made it never finished it.
bool isUnfinished(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char header[44];
    ssize_t got = 0;
    while (got < ssize_t(sizeof header)) {
        const ssize_t n = ::read(fd, header + got, sizeof header - size_t(got));
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    if (got < ssize_t(sizeof header)) return true;
    return (header[40] | header[41] | header[42] | header[43]) == 0;
}

}  // namespace

void Recorder::sweepOldRecordings() {
    // The user's own folders: this copy's, and those of copies that no longer run. What a
    // running copy keeps is its own to sweep.
    QStringList folders{TransientFiles::own()};
    const QList<TransientFiles::Copy> left = TransientFiles::leftBehind();
    for (const TransientFiles::Copy& copy : left) folders << copy.folder;
    const qint64 cutoff = Clock::shared().now().toSecsSinceEpoch() - 86400;
    int tightened = 0;
    for (const QString& folder : folders) {
        for (const QString& name : recordingNames(folder)) {
            const QByteArray path = QFile::encodeName(Folders::join(folder, name));
            // Only regular files are ours to touch: a link planted under a recording's name is
            // neither followed nor changed.
            struct stat st {};
            if (lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (st.st_mtime < cutoff) {
                unlink(path.constData());
                continue;
            }
            if ((st.st_mode & 077) == 0) continue;
            const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fchmod(fd, 0600);
                ::close(fd);
            }
            ++tightened;
        }
    }
    for (const TransientFiles::Copy& copy : left) TransientFiles::removeIfEmpty(copy.folder);
    if (tightened > 0)
        logLine(QStringLiteral("записи: правами 0600 закрыто ") + QString::number(tightened) + QStringLiteral(" старых файлов"));
}

void Recorder::sweepLeftovers() {
    // Only the folders of copies that no longer run: their unfinished recordings (a primed
    // file, a take cut off by a kill) can never be finished. A running copy's, another
    // session's or another user's are never looked at.
    int removed = 0;
    for (const TransientFiles::Copy& copy : TransientFiles::leftBehind()) {
        for (const QString& name : recordingNames(copy.folder)) {
            const QByteArray path = QFile::encodeName(Folders::join(copy.folder, name));
            struct stat st {};
            if (lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
            if (isUnfinished(path) && ::unlink(path.constData()) == 0) ++removed;
        }
        TransientFiles::removeIfEmpty(copy.folder);
    }
    if (removed > 0)
        logLine(QStringLiteral("записи: убрано недописанных записей прежних запусков: ") + QString::number(removed));
}

Recorder& recorder() {
    static Recorder shared;
    return shared;
}

}  // namespace murmelo
