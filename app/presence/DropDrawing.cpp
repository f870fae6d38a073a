#include "presence/DropDrawing.h"

#include "base/ChildProcess.h"
#include "base/Log.h"
#include "presence/SolarPasses.h"
#include "ui/GlHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcessEnvironment>
#include <QThreadPool>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <sys/prctl.h>
#include <csignal>

namespace murmelo::DropDrawing {

namespace {

struct State {
    std::mutex lock;
    std::optional<Kind> kind;
    QString reason;
    std::optional<std::shared_future<std::optional<QByteArray>>> probe;
    bool logged = false;
};

State& state() {
    static State* s = new State;  // the probe on the pool may outlive static destruction order
    return *s;
}

// The renderer the probe child names; empty when it found no OpenGL or failed.
QByteArray runProbe() {
    ChildProcess::Options options;
    options.program = QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo");
    options.arguments = {QString::fromLatin1(PROBE_ARGUMENT)};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    options.environment = environment.toStringList();
    options.errorLimit = 0;
    QString error;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(options, &error);
    if (!child) return {};
    QByteArray output;
    if (!child->runToExit(PROBE_SECONDS, 1.0, &output)) return {};
    return output.left(200).trimmed();
}

}  // namespace

bool hasRenderNode(const QString& folder) {
    return !QDir(folder).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty();
}

Kind decide(const QByteArray& override, bool renderNode, const std::optional<QByteArray>& probed, QString* reason) {
    auto say = [&](const QString& text) {
        if (reason) *reason = text;
    };
    if (override == "raster") {
        say(QStringLiteral("задано MURMELO_DROP_DRAWING=raster"));
        return Kind::raster;
    }
    if (override == "opengl") {
        say(QStringLiteral("задано MURMELO_DROP_DRAWING=opengl"));
        return Kind::openGl;
    }
    if (!renderNode) {
        say(QStringLiteral("нет графического процессора (/dev/dri/renderD*)"));
        return Kind::raster;
    }
    if (!probed) {
        say(QStringLiteral("графический процессор есть"));
        return Kind::openGl;
    }
    if (probed->isEmpty()) {
        say(QStringLiteral("OpenGL не отвечает"));
        return Kind::raster;
    }
    if (DropGraphics::isSoftwareRenderer(*probed)) {
        say(QStringLiteral("OpenGL программный (%1)").arg(QString::fromUtf8(*probed)));
        return Kind::raster;
    }
    say(QStringLiteral("OpenGL: %1").arg(QString::fromUtf8(*probed)));
    return Kind::openGl;
}

void prepare() {
    State& s = state();
    std::lock_guard guard(s.lock);
    if (s.kind || s.probe) return;
    const QByteArray override = qgetenv("MURMELO_DROP_DRAWING");
    const bool renderNode = hasRenderNode();
    if (override == "raster" || override == "opengl" || !renderNode) {
        s.kind = decide(override, renderNode, std::nullopt, &s.reason);
        return;
    }
    // Off the main thread: the child loads the driver, a few hundred milliseconds.
    auto promise = std::make_shared<std::promise<std::optional<QByteArray>>>();
    s.probe = promise->get_future().share();
    QThreadPool::globalInstance()->start([promise] { promise->set_value(runProbe()); });
}

Kind chosen() {
    prepare();
    State& s = state();
    std::unique_lock guard(s.lock);
    if (!s.kind) {
        auto probe = *s.probe;
        guard.unlock();
        std::optional<QByteArray> probed;
        if (probe.wait_for(std::chrono::duration<double>(PROBE_SECONDS + 2)) == std::future_status::ready)
            probed = probe.get();
        else
            probed = QByteArray();
        guard.lock();
        if (!s.kind) s.kind = decide(qgetenv("MURMELO_DROP_DRAWING"), true, probed, &s.reason);
    }
    if (!s.logged) {
        s.logged = true;
        logLine((*s.kind == Kind::raster ? QStringLiteral("капля: рисую процессором - ")
                                         : QStringLiteral("капля: рисую через OpenGL - ")) +
                s.reason);
    }
    return *s.kind;
}

void setForTesting(std::optional<Kind> kind) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.kind = kind;
    s.probe.reset();
    s.logged = false;
}

int probeMain(int argc, char** argv) {
    // Goes with the program that asked, should the driver hang.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (qgetenv("QT_QPA_PLATFORM").isEmpty() && qgetenv("DISPLAY").isEmpty()) return 0;
    QGuiApplication app(argc, argv);
    QOffscreenSurface surface;
    surface.setFormat(Gl::coreFormat());
    surface.create();
    QOpenGLContext context;
    context.setFormat(Gl::coreFormat());
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return 0;
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    if (name) std::printf("%s\n", name);
    context.doneCurrent();
    return 0;
}

}  // namespace murmelo::DropDrawing
