#pragma once
// What the benches' main thread is busy with: every event it delivers, and its processor time.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <ctime>

namespace murmelo::bench {

// The main thread's busy time and its longest event, nested deliveries counted once.
class MeteredApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread()) return QGuiApplication::notify(receiver, event);
        if (depth_++ > 0) {
            const bool handled = QGuiApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer t;
        t.start();
        const bool handled = QGuiApplication::notify(receiver, event);
        --depth_;
        const qint64 ns = t.nsecsElapsed();
        busyNs += ns;
        longestNs = std::max(longestNs, ns);
        return handled;
    }
    qint64 busyNs = 0;
    qint64 longestNs = 0;

private:
    int depth_ = 0;
};

// The calling thread's processor time.
inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace murmelo::bench
