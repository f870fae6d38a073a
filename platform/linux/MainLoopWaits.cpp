#include "linux/MainLoopWaits.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <glib.h>
#include <pthread.h>

namespace murmelo::linuxdesktop {
namespace {

std::atomic<void (*)()> g_waits{nullptr};
std::atomic<void (*)()> g_woke{nullptr};
GPollFunc g_poll = nullptr;  // the context's poll before ours
pthread_t g_mainThread;

gint watchedPoll(GPollFD* fds, guint count, gint timeout) {
    const bool mayWait = timeout != 0 && pthread_equal(pthread_self(), g_mainThread);
    if (mayWait) g_waits.load(std::memory_order_relaxed)();
    const gint ready = g_poll(fds, count, timeout);
    if (mayWait) g_woke.load(std::memory_order_relaxed)();
    return ready;
}

}  // namespace

bool watchMainLoopWaits(void (*waits)(), void (*woke)()) {
    auto* app = QCoreApplication::instance();
    if (!waits || !woke || !app || QThread::currentThread() != app->thread()) return false;
    auto* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) return false;
    g_waits.store(waits);
    g_woke.store(woke);
    GMainContext* context = g_main_context_default();
    if (g_main_context_get_poll_func(context) == watchedPoll) return true;
    g_mainThread = pthread_self();
    g_poll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, watchedPoll);
    return true;
}

}  // namespace murmelo::linuxdesktop
