#include "linux/GlxGraphicsDriver.h"

#include "platform/MainQueue.h"

#include <QElapsedTimer>

#include <set>
#include <string>
#include <utility>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

namespace murmelo::linuxdesktop {
namespace {

// GLX's names, looked up in the vendor-neutral library the process already has through Qt.
constexpr int GLX_DRAWABLE_TYPE = 0x8010;
constexpr int GLX_PBUFFER_BIT = 0x4;
constexpr int GLX_RENDER_TYPE = 0x8011;
constexpr int GLX_RGBA_BIT = 0x1;
using QueryVersion = int (*)(Display*, int*, int*);
using ChooseFBConfig = void** (*)(Display*, int, const int*, int*);

std::set<std::string> loadedObjects() {
    std::set<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

}  // namespace

GlxGraphicsDriver::~GlxGraphicsDriver() { join(); }

void GlxGraphicsDriver::join() {
    if (loader_.joinable()) loader_.join();
}

QString GlxGraphicsDriver::load() {
    QElapsedTimer timer;
    timer.start();
    void* glx = dlopen("libGLX.so.0", RTLD_LAZY);
    if (!glx) return QStringLiteral("драйвер OpenGL заранее не загружен: нет libGLX (") + QString::fromLocal8Bit(dlerror()) + QLatin1Char(')');
    const auto queryVersion = reinterpret_cast<QueryVersion>(dlsym(glx, "glXQueryVersion"));
    const auto chooseConfig = reinterpret_cast<ChooseFBConfig>(dlsym(glx, "glXChooseFBConfig"));
    Display* display = queryVersion && chooseConfig ? XOpenDisplay(nullptr) : nullptr;
    if (!display) {
        dlclose(glx);
        return QStringLiteral("драйвер OpenGL заранее не загружен: нет соединения с X-сервером");
    }
    const std::set<std::string> before = loadedObjects();
    int major = 0, minor = 0;
    const bool answered = queryVersion(display, &major, &minor);
    if (answered) {
        // The screen's configurations: the same question Qt's first surface asks.
        const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, 0};
        int count = 0;
        if (void** configs = chooseConfig(display, DefaultScreen(display), wanted, &count)) XFree(configs);
    }
    // Held for the life of the process (never closed): the driver would otherwise leave with
    // this connection and be loaded again by Qt's.
    int held = 0;
    for (const std::string& path : loadedObjects())
        if (!before.count(path) && dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) ++held;
    XCloseDisplay(display);
    if (!answered) return QStringLiteral("драйвер OpenGL заранее не загружен: сервер не знает GLX");
    return QStringLiteral("драйвер OpenGL (GLX %1.%2) загружен заранее за %3 мс, библиотек: %4")
        .arg(major)
        .arg(minor)
        .arg(timer.elapsed())
        .arg(held);
}

void GlxGraphicsDriver::loadAhead(std::function<void(const QString&)> ready) {
    if (state_ == State::loaded) {
        MainQueue::shared().post([ready = std::move(ready), text = outcome_] { ready(text); });
        return;
    }
    waiting_.push_back(std::move(ready));
    if (state_ == State::loading) return;
    state_ = State::loading;
    loader_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "gl-driver");
        const QString text = load();
        MainQueue::shared().post([this, text] {
            join();
            state_ = State::loaded;
            outcome_ = text;
            for (auto& ready : std::exchange(waiting_, {})) ready(text);
        });
    });
}

}  // namespace murmelo::linuxdesktop
