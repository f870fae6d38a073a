#include "onboarding/MagicRenderer.h"

#include "base/Bundle.h"
#include "onboarding/MagicAirRibbon.h"
#include "onboarding/MagicScene.h"
#include "presence/SolarPasses.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <cstdint>

namespace murmelo {

namespace {
QOpenGLExtraFunctions& glFunctions() { return *QOpenGLContext::currentContext()->extraFunctions(); }
// Uniform block binding of `MagicU`, apart from the light's 0 to 3.
constexpr GLuint MAGIC_BLOCK = 5;
}  // namespace

std::array<float, 16> MagicRenderer::projection(float W, float H) {
    const float F = MagicProjection::focalDistance;
    const float n = 10, f = 12000;
    // GL's depth runs from -1 to 1 in clip space, so z maps by -(f + n) / (f - n) and
    // -2fn / (f - n): the same near and far planes as a [0, 1] depth range.
    const float a = -(f + n) / (f - n), b = -2 * f * n / (f - n);
    // perspective × translate(-W/2, -H/2, -F), column-major.
    const float sx = 2 * F / W, sy = 2 * F / H;
    std::array<float, 16> m{};
    m[0] = sx;
    m[5] = sy;
    m[10] = a;
    m[11] = -1;
    m[12] = -sx * W / 2;
    m[13] = -sy * H / 2;
    m[14] = a * -F + b;
    m[15] = F;
    return m;
}

MagicUniforms MagicRenderer::uniforms(const MagicScene& scene) {
    MagicUniforms u;
    u.projection = projection(scene.width, MagicScene::height);
    u.viewport = {scene.width, MagicScene::height, scene.reducedMotion ? 0.0f : scene.time(), 0};
    u.magic = {scene.elapsed(), scene.formation(), scene.charge(), scene.assembled()};
    return u;
}

MagicRenderer::MagicRenderer(MagicScene& scene) : scene_(scene) {}

std::unique_ptr<MagicRenderer> MagicRenderer::make(MagicScene& scene, MagicRenderError* error) {
    if (error) *error = MagicRenderError::unavailable;
    DropGraphics& set = DropGraphics::shared();
    if (!set.ready()) return nullptr;
    // Programs are shared by the whole share group: build them in the set's own context
    // when the caller has none current.
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current && !set.makeCurrent()) return nullptr;
    std::unique_ptr<MagicRenderer> renderer(new MagicRenderer(scene));
    QString log;
    renderer->light_ = MagicLightReveal::make(&log);
    QFile file(Bundle::resourcePath(QStringLiteral("shaders/magic.glsl")));
    const QString source = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    if (renderer->light_ && !source.isEmpty())
        renderer->program_ = Gl::buildProgram(Gl::withHeader(source, {QStringLiteral("MAGIC_VERTEX")}),
                                              Gl::withHeader(source, {QStringLiteral("MAGIC_FRAGMENT")}), &log);
    if (renderer->program_) {
        auto& f = glFunctions();
        const GLuint id = renderer->program_->programId();
        f.glUniformBlockBinding(id, f.glGetUniformBlockIndex(id, "MagicU"), MAGIC_BLOCK);
    }
    const bool ok = renderer->program_ != nullptr;
    if (!ok) renderer.reset();
    if (!current) set.context()->doneCurrent();
    return renderer;
}

MagicRenderer::~MagicRenderer() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current && !DropGraphics::shared().makeCurrent()) {
        // No context can be made current any more: the process is ending.
        (void)program_.release();
        (void)light_.release();
        (void)multisample_.release();
        return;
    }
    auto& f = glFunctions();
    if (vao_) f.glDeleteVertexArrays(1, &vao_);
    if (vertices_) f.glDeleteBuffers(1, &vertices_);
    if (block_) f.glDeleteBuffers(1, &block_);
    program_.reset();
    light_.reset();
    multisample_.reset();
    if (!current) DropGraphics::shared().context()->doneCurrent();
}

bool MagicRenderer::encode(GLuint target, QSize size) {
    auto& f = glFunctions();
    // Only this frame's errors count; a lost context may keep reporting, so the drain is bounded.
    for (int i = 0; i < 16 && f.glGetError() != GL_NO_ERROR; ++i) {
    }
    const bool drawn = draw(target, size);
    return f.glGetError() == GL_NO_ERROR && drawn;
}

bool MagicRenderer::draw(GLuint target, QSize size) {
    if (size.width() <= 0 || size.height() <= 0) return false;
    // The glow of this frame faces this frame's camera.
    MagicAirRibbon::camera = {scene_.width * 0.5f, MagicScene::height * 0.5f, MagicProjection::focalDistance};
    if (!multisample_) multisample_ = std::make_unique<Gl::RenderTarget>();
    if (!multisample_->valid() || multisample_->size() != size) {
        if (!multisample_->create(size, Gl::TargetFormat::rgba8, 4)) return false;
    }
    auto& f = glFunctions();
    if (!vao_) {
        f.glGenVertexArrays(1, &vao_);
        f.glGenBuffers(1, &vertices_);
        f.glGenBuffers(1, &block_);
        f.glBindVertexArray(vao_);
        f.glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        for (GLuint i = 0; i < 5; ++i) {
            f.glEnableVertexAttribArray(i);
            f.glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(MagicVertex),
                                    reinterpret_cast<const void*>(std::uintptr_t(16 * i)));
        }
        f.glBindVertexArray(0);
    }

    multisample_->bind();
    // The window is transparent wherever the scene draws nothing.
    f.glClearColor(0, 0, 0, 0);
    f.glClearDepthf(1.0f);
    f.glDepthMask(GL_TRUE);
    f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f.glDisable(GL_CULL_FACE);
    f.glEnable(GL_DEPTH_TEST);
    f.glDepthFunc(GL_LEQUAL);
    f.glEnable(GL_BLEND);
    // Straight alpha in, premultiplied out: over a cleared target the colour ends up
    // multiplied by its coverage, as the compositor expects.
    f.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    const MagicUniforms u = uniforms(scene_);
    f.glBindBuffer(GL_UNIFORM_BUFFER, block_);
    f.glBufferData(GL_UNIFORM_BUFFER, sizeof u, &u, GL_STREAM_DRAW);
    f.glBindBufferBase(GL_UNIFORM_BUFFER, MAGIC_BLOCK, block_);

    lastVertexCount_ = 0;
    const MagicMeshBuilder solid = scene_.geometry();
    const MagicMeshBuilder glow = scene_.effects();
    program_->bind();
    f.glBindVertexArray(vao_);
    f.glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    for (const MagicMeshBuilder* mesh : {&solid, &glow}) {
        const auto count = GLsizei(mesh->vertices.size());
        if (count == 0) continue;
        f.glDepthMask(mesh == &solid ? GL_TRUE : GL_FALSE);
        f.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(MagicVertex)), mesh->vertices.data(),
                       GL_STREAM_DRAW);
        f.glDrawArrays(GL_TRIANGLES, 0, count);
        lastVertexCount_ += count;
    }
    f.glBindVertexArray(0);
    program_->release();
    f.glDepthMask(GL_TRUE);
    f.glDisable(GL_DEPTH_TEST);
    f.glDisable(GL_BLEND);

    multisample_->resolveTo(target);
    return light_->encode(target, size, scene_);
}

QImage MagicRenderer::snapshot(int width, int height, MagicRenderError* error) {
    auto fail = [&](MagicRenderError e) {
        if (error) *error = e;
        return QImage();
    };
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current && !DropGraphics::shared().makeCurrent()) return fail(MagicRenderError::unavailable);
    QImage image;
    {
        Gl::RenderTarget target;
        if (width <= 0 || height <= 0 || !target.create(QSize(width, height), Gl::TargetFormat::rgba8)) {
            if (!current) DropGraphics::shared().context()->doneCurrent();
            return fail(MagicRenderError::allocation);
        }
        if (encode(target.framebuffer(), QSize(width, height))) {
            glFunctions().glFinish();
            image = target.read();
            image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
        }
    }
    if (!current) DropGraphics::shared().context()->doneCurrent();
    if (image.isNull()) return fail(MagicRenderError::command);
    return image;
}

}  // namespace murmelo
