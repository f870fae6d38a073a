#include "presence/BeadDrop.h"

#include "base/ChildProcess.h"
#include "base/Log.h"
#include "presence/DropMotion.h"
#include "presence/WaterShader.h"
#include "ui/GlHelper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QProcessEnvironment>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <QSet>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace murmelo {

const char* const BEAD_GEOMETRY = R"GLSL(const vec3 ABSORB = vec3(0.42, 0.20, 0.11);
const float BEAD_R = 34.0 * PXR;
const float BEAD_CY = YBAR + 4.0 * PXR;

// A sphere with the drop's resting tremor: without it the water would look like a glass marble.
float mapDrop(vec3 p) {
    float t = u.time;
    vec3 n = normalize(p - vec3(0.0, BEAD_CY, 0.0));
    return length(p - vec3(0.0, BEAD_CY, 0.0)) - BEAD_R -
           0.55 * PXR * u.lv * (0.5 * sin(3.0 * n.x + 3.9 * t) * sin(2.4 * n.y - 3.1 * t) + 0.3 * sin(3.6 * n.z + 4.3 * t));
}
)GLSL";

namespace {

const char* const BEAD_MAIN = R"GLSL(out vec4 fragColor;

void main() {
    vec3 sum = vec3(0.0);
    float covered = 0.0;
    float pxw = BEAD_PXS / (u.scale * float(BEAD_SS));
    vec3 centre = vec3(0.0, BEAD_CY, 0.0);
    float R = 1.35 * BEAD_R;
    // Pixel centres, from the top-left with y down.
    vec2 pixel = vec2(gl_FragCoord.x, u.resH - gl_FragCoord.y);
    for (int sy = 0; sy < BEAD_SS; ++sy) {
        for (int sx = 0; sx < BEAD_SS; ++sx) {
            vec2 offset = (vec2(float(sx), float(sy)) + 0.5) / float(BEAD_SS) - 0.5;
            vec2 pt = (pixel + offset) / u.scale;
            float wx = (pt.x - u.resW / (2.0 * u.scale)) * BEAD_PXS;
            float wy = BEAD_CY + (u.resH / (2.0 * u.scale) - pt.y) * BEAD_PXS;
            vec3 ro = vec3(0.0, 0.0, 30.0);
            vec3 rd = normalize(vec3(wx / 1.3953, wy / 1.3953, -21.5));
            vec3 p;
            float coverage = marchDrop(ro, rd, centre, R, pxw, p);
            if (coverage > 0.0) {
                sum += shadeWater(p, normDrop(p), rd) * coverage;
                covered += coverage;
            }
        }
    }
    float n = float(BEAD_SS * BEAD_SS);
    float alpha = covered / n;
    if (alpha <= 0.0) {
        fragColor = vec4(0.0);
        return;
    }
    vec3 col = sqrt(aces(1.30 * ((sum / n) / alpha)));
    fragColor = vec4(col * alpha, alpha);
}
)GLSL";

// The number as the platform prints a double by default: 31 gives "31.0".
QString defaultDecimal(double value) {
    QString s = QString::number(value, 'g', 17);
    // The shortest text that reads back the same.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString t = QString::number(value, 'g', precision);
        if (t.toDouble() == value) {
            s = t;
            break;
        }
    }
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
    return s;
}

// What one render came to. Only the process that asked for it writes the log: the renderer
// child hands its outcome back, and the application logs it as if it had rendered itself.
enum class Outcome { rendered, noDevice, shaderFailed, failed };
struct Rendered {
    Outcome outcome = Outcome::failed;
    QImage image;
    QString shaderLog;
};

// The OpenGL side, in the process that renders; GUI thread only. Never destroyed: at exit
// what the driver holds goes with the process.
struct Gpu {
    bool attempted = false;
    bool available = false;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    std::map<QString, std::unique_ptr<QOpenGLShaderProgram>> pipelines;
};

Gpu& gpu() {
    static Gpu* g = new Gpu;
    return *g;
}

// The context current, made on first use; a missing device is remembered.
bool makeCurrent() {
    Gpu& g = gpu();
    if (!g.attempted) {
        g.attempted = true;
        g.surface = std::make_unique<QOffscreenSurface>();
        g.surface->setFormat(Gl::coreFormat());
        g.surface->create();
        g.context = std::make_unique<QOpenGLContext>();
        g.context->setFormat(Gl::coreFormat());
        g.available = g.surface->isValid() && g.context->create() &&
                      g.context->format().version() >= qMakePair(3, 3) && g.context->makeCurrent(g.surface.get());
        if (!g.available) g.context.reset();
        return g.available;
    }
    return g.available && g.context->makeCurrent(g.surface.get());
}

QOpenGLShaderProgram* pipeline(double bodyPt, int samples, const QString& geometry, QString* log) {
    Gpu& g = gpu();
    const QString key = defaultDecimal(bodyPt) + QLatin1Char('/') + QString::number(samples) + QLatin1Char('/') +
                        QString::number(qHash(geometry));
    if (auto found = g.pipelines.find(key); found != g.pipelines.end()) return found->second.get();
    // A program that does not build is not kept: the next call tries again.
    auto program = Gl::buildProgram(QString::fromLatin1(DROP_VERTEX_GLSL),
                                    Gl::withHeader(beadMSL(bodyPt, samples, geometry), {}), log);
    if (!program) return nullptr;
    auto& f = *QOpenGLContext::currentContext()->extraFunctions();
    f.glUniformBlockBinding(program->programId(), f.glGetUniformBlockIndex(program->programId(), "U"), 0);
    return (g.pipelines[key] = std::move(program)).get();
}

Rendered renderHere(double boxPt, double bodyPt, double scale, int samples, const QString& geometry, float time,
                    float lv) {
    if (!makeCurrent()) return {Outcome::noDevice, {}, {}};
    Rendered result;
    QOpenGLShaderProgram* program = pipeline(bodyPt, samples, geometry, &result.shaderLog);
    if (!program) {
        result.outcome = Outcome::shaderFailed;
        return result;
    }
    const int px = BeadDrop::pixelSize(boxPt, scale);
    if (px <= 0) return {};
    auto& f = *QOpenGLContext::currentContext()->extraFunctions();
    Gl::RenderTarget out;
    if (!out.create(QSize(px, px), Gl::TargetFormat::rgba8)) return {};
    DropUniforms u;
    u.resW = float(px);
    u.resH = float(px);
    u.scale = float(scale);
    u.time = time;
    u.lv = lv;
    u.lvF = 0;
    u.emerge = 1;
    u.str = 0;
    u.recog = 0;
    u.recT = 0;
    GLuint buffer = 0;
    f.glGenBuffers(1, &buffer);
    f.glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    f.glBufferData(GL_UNIFORM_BUFFER, sizeof u, &u, GL_STATIC_DRAW);
    f.glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffer);
    out.bind();
    f.glDisable(GL_BLEND);
    f.glClearColor(0, 0, 0, 0);
    f.glClear(GL_COLOR_BUFFER_BIT);
    program->bind();
    {
        Gl::FullScreenTriangle triangle;
        triangle.draw();
    }
    program->release();
    QImage image = out.read();
    f.glDeleteBuffers(1, &buffer);
    if (image.isNull()) return {};
    // The shader wrote premultiplied colour.
    image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    return {Outcome::rendered, image, {}};
}

// ---- the log lines, in the process that asked ----

std::atomic<bool> deviceLineWritten{false};

void logOutcome(const Rendered& r) {
    if (r.outcome == Outcome::noDevice && !deviceLineWritten.exchange(true))
        logLine(QStringLiteral("бусина: OpenGL недоступен - остаётся рисованная"));
    if (r.outcome == Outcome::shaderFailed) logLine(QStringLiteral("бусина: шейдер не собрался - ") + r.shaderLog);
}

// ---- what the child writes: one record per scale asked for, in their order ----
//   "image PX\n" and PX × PX × 4 bytes: RGBA, premultiplied, rows from the top, no padding
//   "shader N\n" and N bytes: the compiler's log in UTF-8
//   "failed\n"   nothing to log (no texture, no read-back)
//   "nodevice\n" no OpenGL: the last record

QByteArray record(const Rendered& r) {
    switch (r.outcome) {
    case Outcome::rendered: {
        const QImage image = r.image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        QByteArray bytes = "image " + QByteArray::number(image.width()) + '\n';
        for (int y = 0; y < image.height(); ++y)
            bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
        return bytes;
    }
    case Outcome::shaderFailed: {
        const QByteArray text = r.shaderLog.toUtf8();
        return "shader " + QByteArray::number(text.size()) + '\n' + text;
    }
    case Outcome::noDevice: return "nodevice\n";
    case Outcome::failed: break;
    }
    return "failed\n";
}

// Reads the records for the scales asked for, as far as the bytes go; false when a record is
// cut short or not one of ours (then the records read so far stand).
bool readRecords(const QByteArray& bytes, const QList<double>& scales, QList<Rendered>* into) {
    qsizetype at = 0;
    while (into->size() < scales.size() && at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) return false;
        const QList<QByteArray> head = bytes.mid(at, end - at).split(' ');
        at = end + 1;
        bool ok = head.size() == 2;
        const qsizetype n = ok ? head[1].toLongLong(&ok) : 0;
        if (head == QList<QByteArray>{"nodevice"}) {
            into->append(Rendered{Outcome::noDevice, {}, {}});
            return true;
        }
        if (head == QList<QByteArray>{"failed"}) {
            into->append(Rendered{});
        } else if (ok && head[0] == "shader" && n >= 0 && n <= bytes.size() - at) {
            into->append(Rendered{Outcome::shaderFailed, {}, QString::fromUtf8(bytes.mid(at, n))});
            at += n;
        } else if (ok && head[0] == "image" && n == BeadDrop::pixelSize(BEAD_BOX_PT, scales[into->size()]) &&
                   n * n * 4 <= bytes.size() - at) {
            const int side = int(n);
            QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(image.scanLine(y), bytes.constData() + at + qsizetype(y) * n * 4, size_t(n) * 4);
            at += n * n * 4;
            into->append(Rendered{Outcome::rendered, image, {}});
        } else {
            return false;
        }
    }
    return into->size() == scales.size();
}

bool writeAll(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// ---- the application's side ----

struct State {
    std::recursive_mutex lock;  // the cache, and one child at a time
    QHash<QString, QImage> images;
    bool noDevice = false;  // remembered: no child is started again
    QSet<QString> asked;    // scales a painter asked for: one render each, failed or not
    bool switchedOff = false;
    std::optional<BeadDrop::Renderer> renderer;
};

State& state() {
    static State* s = new State;  // a prewarm on the pool may outlive static destruction order
    return *s;
}

QString imageKey(double scale) { return QStringLiteral("img/") + defaultDecimal(scale); }

QStringList childEnvironment(bool withoutOpenGL) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A helper of a few hundred milliseconds is no client of the session manager.
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    if (withoutOpenGL) {
        environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        environment.insert(QStringLiteral("QT_QPA_OFFSCREEN_NO_GLX"), QStringLiteral("1"));
    }
    return environment.toStringList();
}

// Under the lock: renders the scales not yet cached in one child and keeps what came back.
void renderMissing(const QList<double>& scales) {
    State& s = state();
    if (s.noDevice) return;
    QList<double> missing;
    for (double scale : scales)
        if (!s.images.contains(imageKey(scale)) && !missing.contains(scale)) missing << scale;
    if (missing.isEmpty()) return;
    const BeadDrop::Renderer renderer = s.renderer.value_or(BeadDrop::defaultRenderer());
    ChildProcess::Options options;
    options.program = renderer.program;
    options.arguments = renderer.arguments;
    for (double scale : missing) options.arguments << QString::number(scale, 'g', 17);
    options.environment = childEnvironment(s.switchedOff);
    options.errorLimit = 0;
    QString error;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(options, &error);
    if (!child) {
        logLine(QStringLiteral("бусина: отрисовка не запустилась - ") + error);
        return;
    }
    QByteArray output;
    const bool exited = child->runToExit(renderer.seconds, 1.0, &output);
    QList<Rendered> results;
    const bool complete = readRecords(output, missing, &results);
    for (qsizetype i = 0; i < results.size(); ++i) {
        Rendered& r = results[i];
        logOutcome(r);
        if (r.outcome == Outcome::noDevice) s.noDevice = true;
        if (r.outcome != Outcome::rendered) continue;
        r.image.setDevicePixelRatio(missing[i]);
        s.images.insert(imageKey(missing[i]), r.image);
    }
    if (complete && exited) return;
    // The scales without an answer stay unrendered and are asked for again next time.
    if (!exited) {
        logLine(QStringLiteral("бусина: отрисовка не закончилась за %1 с - остановлена").arg(renderer.seconds));
        return;
    }
    const int status = child->exitStatus().value_or(-1);
    const QString how = WIFSIGNALED(status) ? QStringLiteral("сигнал %1").arg(WTERMSIG(status))
                                            : QStringLiteral("код %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : status);
    logLine(QStringLiteral("бусина: отрисовка оборвалась (%1), ответов %2 из %3")
                .arg(how)
                .arg(results.size())
                .arg(missing.size()));
}
}  // namespace

QString beadMSL(double bodyPt, int samples, const QString& geometry) {
    const QString entry = QStringLiteral(
                              "// The bead's entry: a projection of its own, centred on the sphere, and\n"
                              "// BEAD_SS x BEAD_SS sub-samples per pixel averaged in linear light.\n"
                              "const float BEAD_PXS = 2.0 * BEAD_R / %1;\n"
                              "const int BEAD_SS = %2;\n")
                              .arg(defaultDecimal(bodyPt))
                              .arg(samples) +
                          QString::fromLatin1(BEAD_MAIN);
    return DROP_MSL_HEAD() + QLatin1Char('\n') + geometry + QLatin1Char('\n') + QString::fromLatin1(DROP_MSL_SHADE) +
           QLatin1Char('\n') + entry;
}

namespace BeadDrop {

int pixelSize(double boxPt, double scale) { return int(std::round(boxPt * scale)); }

QImage render(double boxPt, double bodyPt, double scale, int samples, const QString& geometry, float time, float lv) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return {};
    const Rendered r = renderHere(boxPt, bodyPt, scale, samples, geometry, time, lv);
    logOutcome(r);
    return r.image;
}

QImage image(double scale) {
    State& s = state();
    std::lock_guard guard(s.lock);
    renderMissing({scale});
    return s.images.value(imageKey(scale));
}

QImage imageIfReady(double scale) {
    State& s = state();
    std::unique_lock guard(s.lock, std::try_to_lock);
    // A render under way holds the lock: its image comes with a later call.
    if (!guard.owns_lock()) return {};
    const QImage cached = s.images.value(imageKey(scale));
    if (cached.isNull() && !s.noDevice && !s.asked.contains(imageKey(scale))) {
        s.asked.insert(imageKey(scale));
        QThreadPool::globalInstance()->start([scale] {
            State& st = state();
            std::lock_guard inner(st.lock);
            renderMissing({scale});
        });
    }
    return cached;
}

QList<double> prewarmScales(const QList<double>& screenScales) {
    QList<double> scales;
    for (double scale : screenScales)
        if (!scales.contains(scale)) scales << scale;
    return scales;
}

void prewarm() {
    QList<double> screens;
    for (QScreen* screen : QGuiApplication::screens()) screens << screen->devicePixelRatio();
    const QList<double> scales = prewarmScales(screens);
    // Off the main thread: the child's start, its driver and its compile take a few hundred
    // milliseconds; all scales in one child.
    QThreadPool::globalInstance()->start([scales] {
        State& s = state();
        std::lock_guard guard(s.lock);
        renderMissing(scales);
    });
}

Renderer defaultRenderer() {
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo"),
            {QString::fromLatin1(RENDER_ARGUMENT)},
            RENDER_SECONDS};
}

int renderMain(int argc, char** argv) {
    // A program that quits while a render hangs waits for its background work only a few
    // seconds: the renderer then goes with it rather than staying behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Without a window system there is no OpenGL; the toolkit would abort.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM"), display = qgetenv("DISPLAY");
    if (platform.isEmpty() && display.isEmpty()) return writeAll(record({Outcome::noDevice, {}, {}})) ? 0 : 1;
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = arguments.indexOf(QString::fromLatin1(RENDER_ARGUMENT)) + 1; i > 0 && i < arguments.size(); ++i) {
        bool ok = false;
        const double scale = arguments[i].toDouble(&ok);
        const Rendered r = ok && scale > 0 ? renderHere(BEAD_BOX_PT, BEAD_BODY_PT, scale, BEAD_SAMPLES,
                                                        QString::fromLatin1(BEAD_GEOMETRY), BEAD_TIME, 0.05f)
                                           : Rendered{};
        if (!writeAll(record(r))) return 1;
        if (r.outcome == Outcome::noDevice) break;
    }
    return 0;
}

void setRendererForTesting(std::optional<Renderer> renderer) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.renderer = std::move(renderer);
    s.images.clear();
    s.noDevice = false;
    deviceLineWritten = false;
}

void switchOffForTesting(bool off) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.switchedOff = off;
    s.images.clear();
    s.noDevice = false;
    deviceLineWritten = false;
}

}  // namespace BeadDrop

}  // namespace murmelo
