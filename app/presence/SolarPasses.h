#pragma once
#include "presence/DropMotion.h"
#include "ui/GlHelper.h"

#include <QSize>
#include <atomic>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLShaderProgram;
class QThread;

namespace murmelo {

// The shared graphics set: one context that every drop window's context shares with, the
// light design's programs and the water design's one. Made once per process, ahead of the
// first show or on first use: all programs or none.
class DropGraphics {
public:
    static DropGraphics& shared();
    DropGraphics() = default;
    ~DropGraphics();

    // Main thread: starts making the set on a thread of its own, once, so that the first show
    // finds it made (loading the driver and building the programs takes a few hundred
    // milliseconds, seconds on a busy machine). Where the platform allows no OpenGL off the
    // main thread, the first use makes it instead.
    void prepareAhead();
    // Makes the set on first use, or waits for the making started ahead; false (logged once)
    // without an OpenGL 3.3 context or when a program does not build.
    bool ready();
    // Whether the set is being made off the main thread (or was, and no use has waited yet).
    bool making() const { return maker_ != nullptr; }
    // Whether the set in use was made off the main thread.
    bool madeAhead() const { return madeAhead_; }
    // The context the drop windows share, made (and OpenGL loaded) by the first ready(); it
    // exists before that, so that windows can be set up to share it without drawing yet.
    // The application's end frees it with the programs; a later use makes a new one.
    QOpenGLContext* context();
    // Deletes the programs, the context and its surface (the next ready() makes them again).
    void release();
    // Makes the set's own context current on its offscreen surface (for drawing offscreen).
    bool makeCurrent();
    QOpenGLShaderProgram* motes() const { return motes_.get(); }
    QOpenGLShaderProgram* grace() const { return grace_.get(); }
    QOpenGLShaderProgram* blur() const { return blur_.get(); }
    QOpenGLShaderProgram* composite() const { return composite_.get(); }
    QOpenGLShaderProgram* water() const { return water_.get(); }
    // The uniform block binding of the water program's `U`.
    static constexpr GLuint WATER_BLOCK = 3;

    // Whether the context draws on the processor (Mesa's llvmpipe or softpipe): the drop then
    // draws half as many frames, each of them tens of milliseconds of the processor.
    bool softwareRenderer() const { return software_.load(std::memory_order_relaxed); }
    static bool isSoftwareRenderer(const QByteArray& rendererName);

    // Tests: as if no context could be made.
    static void switchOffForTesting(bool off);

private:
    // ahead: on the making thread, which hands the set to the main thread when done.
    bool make(bool ahead);
    // Waits for the making started ahead, if any.
    void finishAhead();
    void fail(const QString& line);
    bool attempted_ = false;
    bool ok_ = false;
    bool madeAhead_ = false;
    // Read by the frame clock while the set may still be made.
    std::atomic<bool> software_ = false;
    std::unique_ptr<QThread> maker_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLShaderProgram> motes_, grace_, blur_, composite_, water_;
};

// The light design's passes for one context (that shares with the set's): the motes, the scene, two half-size blurs and the composite into the target framebuffer.
// Needs its context current whenever it is used or destroyed.
class SolarPasses {
public:
    SolarPasses();
    ~SolarPasses();
    SolarPasses(const SolarPasses&) = delete;
    SolarPasses& operator=(const SolarPasses&) = delete;

    // One frame into the framebuffer `target` of that size in device pixels; false when the
    // frame was skipped (no set, no size, a target that cannot be made).
    bool render(const SolarUniforms& u, bool cloud, GLuint target, QSize size);
    // The motes and the scene alone into the scene target (read it with scene().read()).
    bool renderScene(const SolarUniforms& u, QSize size);
    Gl::RenderTarget& scene() { return scene_; }
    Gl::RenderTarget& bloomA() { return bloomA_; }
    Gl::RenderTarget& bloomB() { return bloomB_; }

private:
    bool ensureTargets(QSize size);
    void pass(QOpenGLShaderProgram* program, GLuint block, const void* data, int bytes);

    Gl::RenderTarget motes_, scene_, bloomA_, bloomB_;
    Gl::FullScreenTriangle triangle_;
    GLuint buffers_[3] = {0, 0, 0};
    GLuint sampler_ = 0;
};

}  // namespace murmelo
