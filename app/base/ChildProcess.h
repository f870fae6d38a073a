#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <sys/types.h>

class QProcess;

namespace murmelo {

// A program started with posix_spawn in a process group of its own, its standard output and
// error on pipes (and its input too when asked for); no other descriptor of the application
// reaches it. Standard error is collected whenever
// output is awaited, so a program that talks a lot there can never stall on a full pipe.
// One thread uses an instance; the destructor ends the group unless the program was reaped.
class ChildProcess {
public:
    struct Options {
        QString program;
        QStringList arguments;  // after the program's own name
        // "NAME=value" entries, the child's whole environment; none: the application's.
        std::optional<QStringList> environment;
        bool withInput = false;  // a pipe on standard input; otherwise it is inherited
        // Standard error kept, from its start; the rest is read and dropped.
        qsizetype errorLimit = 1 << 20;
        // The folder the program starts in; empty: the application's own.
        QString workingDirectory;
    };

    enum class Wait {
        output,     // bytes were appended
        ended,      // standard output reached its end
        woken,      // the wake descriptor became readable
        timedOut,   // the time given ran out
    };

    // The running child, or none with the reason in error.
    static std::unique_ptr<ChildProcess> start(const Options& options, QString* error);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes all bytes to standard input. A child that has gone makes this fail (false, the
    // reason in error); it never raises SIGPIPE in the application. Never blocks for good:
    // while the child does not read, what it writes meanwhile is taken (up to a bound, for
    // the next waitForOutput), so neither side can wait on the other; the write gives up
    // (false, stoppedWriting()) once wakeFd, when not negative, becomes readable.
    bool write(const QByteArray& bytes, QString* error, int wakeFd = -1);
    bool stoppedWriting() const { return stoppedWriting_; }
    // A write failed because the child closed its end of standard input (or ended).
    bool inputClosedByChild() const { return inputClosed_; }
    void closeInput();

    // Blocks until standard output has bytes (appended to into), it ends, wakeFd (when not
    // negative) is readable, or seconds (none: no bound) run out.
    Wait waitForOutput(QByteArray& into, int wakeFd = -1, std::optional<double> seconds = std::nullopt);
    // After standard output ended: reads standard error to its end and waits for the program
    // to exit, within the time given; true when it exited.
    bool finish(double seconds);

    // Reads standard output until it ends and the program exits, within seconds in all: into
    // output when given, else dropped; standard error is collected as ever. True when it
    // exited in time; otherwise the whole group is ended (end(grace)) and false: a program
    // that hangs is never waited for without a bound. Either way the program is reaped
    // (exitStatus()).
    bool runToExit(double seconds, double grace = 1.0, QByteArray* output = nullptr);

    // The collected standard error (its first errorLimit bytes).
    const QByteArray& errors() const { return errors_; }
    bool errorsCut() const { return errorsCut_; }

    // Exited (reaped or not).
    bool hasExited();
    // Asks the whole group to end (SIGTERM), kills it (SIGKILL) once the program is gone or
    // grace seconds have passed, and reaps the program: nothing of the group survives. Does
    // nothing once the program was reaped.
    void end(double grace);
    // Reaps a program that exited by itself, leaving what it started in the background alone;
    // its status, or none while it runs.
    std::optional<int> reapExited();
    // waitpid's status once reaped; none before.
    std::optional<int> exitStatus() const { return status_; }

private:
    ChildProcess() = default;
    void readErrors();
    bool reap(bool block);
    void closeFd(int& fd);

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    qsizetype errorLimit_ = 0;
    QByteArray errors_;
    bool errorsCut_ = false;
    bool inputClosed_ = false;
    bool stoppedWriting_ = false;
    QByteArray pending_;  // standard output taken while a write waited
    std::optional<int> status_;
};

// Points a QProcess child's standard output (and, with errorsToo, its error) at fd, which it
// takes: a descriptor this process opened by its own rules (never through a link, never a
// pipe), where QProcess would open a path in the child and follow whatever stands there. The
// descriptor is held only until the child has started.
void sendOutputTo(QProcess& process, int fd, bool errorsToo = true);

}  // namespace murmelo
