#include "presence/GlDropView.h"

#include "base/Log.h"
#include "base/OrderlyQuit.h"
#include "presence/SolarPasses.h"
#include "presence/WaterShader.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace murmelo {

// Draws a view's frames into its window with a context of its own that shares the set's
// programs: on a thread of its own where the platform allows OpenGL off the GUI thread, else
// on the calling thread. Made and destroyed on the main thread.
class DropFramePainter {
public:
    // presented(n): n counted frames reached the window; called on the main thread.
    DropFramePainter(QWindow& window, std::function<void(int)> presented);
    ~DropFramePainter();
    DropFramePainter(const DropFramePainter&) = delete;
    DropFramePainter& operator=(const DropFramePainter&) = delete;

    // False when no context could be made: nothing is drawn.
    bool ok() const { return ok_; }
    bool threaded() const { return thread_ != nullptr; }
    // Draws the frame soon; a frame still waiting is replaced, and counts with it.
    void paint(const DropFrame& frame, bool counted);

private:
    void run();
    // With the context current: one frame into the window, shown.
    void draw(const DropFrame& frame);
    void releaseGl();
    void tellPresented(int counted);

    QWindow& window_;
    std::function<void(int)> presented_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<SolarPasses> passes_;
    std::unique_ptr<WaterPass> water_;
    bool ok_ = false;
    std::unique_ptr<QThread> thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<DropFrame> pending_;
    int pendingCounted_ = 0;
    bool stop_ = false;
};

DropFramePainter::DropFramePainter(QWindow& window, std::function<void(int)> presented)
    : window_(window), presented_(std::move(presented)), context_(std::make_unique<QOpenGLContext>()) {
    context_->setShareContext(DropGraphics::shared().context());
    context_->setFormat(window.requestedFormat());
    ok_ = context_->create();
    if (!ok_) {
        logLine(QStringLiteral("капля: контекст OpenGL окна не создан - капля не рисуется"));
        return;
    }
    if (!QOpenGLContext::supportsThreadedOpenGL()) {
        static const bool logged =
            (logLine(QStringLiteral("капля: OpenGL вне главного потока не поддерживается - кадры рисует главный поток")),
             true);
        (void)logged;
        return;
    }
    thread_.reset(QThread::create([this] { run(); }));
    thread_->setObjectName(QStringLiteral("drop frames"));
    context_->moveToThread(thread_.get());
    thread_->start();
}

DropFramePainter::~DropFramePainter() {
    // With the display gone the frame thread may be stuck in a call to it, or be the thread
    // that noticed the loss and now waits for this one to finish what must be written: never
    // wait for it or touch its context then; the process ends right after.
    if (OrderlyQuit::displayLost()) {
        if (thread_) (void)thread_.release();
        return;
    }
    if (thread_) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // At most the frame being drawn; the context comes back to this thread with it.
        thread_->wait();
    } else if (ok_) {
        releaseGl();
    }
}

void DropFramePainter::paint(const DropFrame& frame, bool counted) {
    if (!ok_) return;
    if (!thread_) {
        draw(frame);
        tellPresented(counted ? 1 : 0);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_ = frame;
        pendingCounted_ += counted ? 1 : 0;
    }
    wake_.notify_one();
}

void DropFramePainter::run() {
    for (;;) {
        DropFrame frame;
        int counted = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_) break;
            frame = *pending_;
            pending_.reset();
            counted = std::exchange(pendingCounted_, 0);
        }
        draw(frame);
        tellPresented(counted);
    }
    releaseGl();
    if (auto* app = QCoreApplication::instance()) context_->moveToThread(app->thread());
}

void DropFramePainter::tellPresented(int counted) {
    if (counted == 0) return;
    // Queued to the window: a view gone with its window drops the call.
    QMetaObject::invokeMethod(
        &window_, [presented = presented_, counted] { presented(counted); }, Qt::QueuedConnection);
}

void DropFramePainter::draw(const DropFrame& frame) {
    if (!context_->makeCurrent(&window_)) return;
    if (!passes_) {
        passes_ = std::make_unique<SolarPasses>();
        water_ = std::make_unique<WaterPass>();
    }
    const GLuint target = context_->defaultFramebufferObject();
    const bool drawn = frame.solar ? passes_->render(frame.light, frame.cloud, target, frame.pixels)
                                   : water_->render(frame.water, target, frame.pixels);
    if (!drawn) {
        auto* f = context_->functions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, target);
        f->glClearColor(0, 0, 0, 0);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
    context_->swapBuffers(&window_);
}

void DropFramePainter::releaseGl() {
    if (!passes_) return;
    // The passes free their objects in the current context; without one they are left to the
    // context's end.
    const bool current = context_->makeCurrent(&window_);
    passes_.reset();
    water_.reset();
    if (current) context_->doneCurrent();
}

DropGlWindow::DropGlWindow(GlDropView& owner) : owner_(owner) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(Gl::coreFormat());
}

void DropGlWindow::exposeEvent(QExposeEvent*) { owner_.exposed(isExposed()); }

GlDropView::GlDropView(const DropRenderTransform& transform, OrbDesign design, std::function<double()> micLevel)
    : DropRenderer(transform, std::move(micLevel)), design_(design), window_(std::make_unique<DropGlWindow>(*this)) {
    // Views are made when the drop windows are set up, long before a dictation unfolds one:
    // the shared set is made meanwhile off the main thread, and the first show finds it.
    DropGraphics::shared().prepareAhead();
}

GlDropView::~GlDropView() { teardown(); }

bool GlDropView::canDraw() const { return !painterFailed_ && DropGraphics::shared().ready(); }

bool GlDropView::paint(bool counted) {
    if (painterFailed_) return false;
    if (!painter_) {
        painter_ = std::make_unique<DropFramePainter>(*window_, [this](int frames) {
            for (int i = 0; i < frames; ++i) presented();
        });
        if (!painter_->ok()) {
            painterFailed_ = true;
            painter_.reset();
            return false;
        }
    }
    const qreal ratio = window_->devicePixelRatio();
    frame_.pixels = QSize(qRound(window_->width() * ratio), qRound(window_->height() * ratio));
    if (frame_.solar) frame_.light.scale = float(ratio);
    else frame_.water.scale = float(ratio);
    painter_->paint(frame_, counted);
    return true;
}

void GlDropView::exposed(bool visible) {
    // A window shown again shows its last frame at once, also while the clock rests.
    if (visible && DropGraphics::shared().ready()) {
        frame_.solar = solarMode();
        paint(false);
    }
    occlusionChanged(visible);
}

bool GlDropView::submitSolar(const SolarUniforms& u) {
    // An unexposed window has no surface to present to, like a missing drawable.
    if (!window_->isExposed()) return false;
    frame_.solar = true;
    frame_.light = u;
    frame_.cloud = u.cloud > 0.5f;
    return paint(true);
}

bool GlDropView::submitWater(const DropUniforms& u) {
    if (!window_->isExposed()) return false;
    frame_.solar = false;
    frame_.water = u;
    return paint(true);
}

bool GlDropView::windowVisible() const { return window_->isExposed(); }

double GlDropView::frameInterval() const {
    return DropGraphics::shared().softwareRenderer() ? SOFTWARE_FRAME_INTERVAL : FRAME_INTERVAL;
}

}  // namespace murmelo
