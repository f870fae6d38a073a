#include "onboarding/MagicLightReveal.h"

#include "base/Bundle.h"
#include "onboarding/MagicScene.h"
#include "presence/DropPresenceWindows.h"
#include "presence/SolarPasses.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <algorithm>
#include <cmath>

namespace murmelo {

namespace {
QOpenGLExtraFunctions& gl() { return *QOpenGLContext::currentContext()->extraFunctions(); }

QString shaderText(const QString& name) {
    QFile file(Bundle::resourcePath(QStringLiteral("shaders/") + name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
}  // namespace

MagicLightCanvas MagicLightCanvas::forTarget(double targetHeightPixels, double sceneHeight, double presenceScale) {
    MagicLightCanvas c;
    const double k = targetHeightPixels / sceneHeight;
    const double s = std::max(k * presenceScale, 1.0);
    c.scale = float(s);
    // std::round takes halves away from zero.
    c.size = QSize(int(std::round(s * SOLAR_TOP_W)), int(std::round(s * SOLAR_TOP_H)));
    c.blur = QSize(std::max(1, c.size.width() / 2), std::max(1, c.size.height() / 2));
    return c;
}

MagicLightReveal::MagicLightReveal() = default;

std::unique_ptr<MagicLightReveal> MagicLightReveal::make(QString* log) {
    const QString solar = shaderText(QStringLiteral("solar.glsl"));
    const QString magic = shaderText(QStringLiteral("magic.glsl"));
    if (solar.isEmpty() || magic.isEmpty()) {
        if (log) *log = QStringLiteral("no shader text");
        return nullptr;
    }
    std::unique_ptr<MagicLightReveal> reveal(new MagicLightReveal);
    reveal->overlay_ = Gl::buildProgram(Gl::withHeader(solar, {QStringLiteral("SOLAR_VERTEX")}),
                                        Gl::withHeader(solar + QLatin1Char('\n') + magic, {QStringLiteral("MAGIC_OVERLAY")}),
                                        log);
    if (!reveal->overlay_) return nullptr;
    reveal->overlay_->bind();
    reveal->overlay_->setUniformValue("solarSource", 0);
    reveal->overlay_->release();
    return reveal;
}

MagicLightReveal::~MagicLightReveal() {
    if (sampler_ && QOpenGLContext::currentContext()) gl().glDeleteSamplers(1, &sampler_);
}

SolarUniforms MagicLightReveal::uniforms(float t, const MagicLightCanvas& canvas, float r, bool reduced) {
    SolarUniforms u;
    u.resW = float(canvas.size.width());
    u.resH = float(canvas.size.height());
    u.scale = canvas.scale;
    u.time = t;
    // With reduced motion the field stands fully open and still; the overlay fades it.
    u.reveal = reduced ? 1.0f : r;
    u.recognitionReveal = 1;
    u.motion = reduced ? 0.0f : 1.0f;
    u.level = u.levelFast = u.recognizing = u.returning = u.particleOnly = 0;
    u.recognitionTime = u.recognitionVoice = u.success = u.successTime = 0;
    u.variant = u.cloud = u.edgeSide = 0;
    return u;
}

QRect MagicLightReveal::overlayViewport(const MagicScene& scene, double k) {
    const MagicRect rect = scene.presenceRect();
    // The rectangle's y already counts up from the bottom, as GL's viewport does.
    return QRect(int(std::lround(k * rect.x)), int(std::lround(k * rect.y)), int(std::lround(k * rect.width)),
                 int(std::lround(k * rect.height)));
}

void MagicLightReveal::lay(GLuint target, GLuint texture, const QRect& viewport, float opacity) {
    auto& f = gl();
    if (!sampler_) {
        f.glGenSamplers(1, &sampler_);
        f.glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f.glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamp to zero: nothing outside the image.
        f.glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        f.glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        const GLfloat zero[4] = {0, 0, 0, 0};
        f.glSamplerParameterfv(sampler_, GL_TEXTURE_BORDER_COLOR, zero);
    }
    f.glBindFramebuffer(GL_FRAMEBUFFER, target);
    f.glViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
    f.glDisable(GL_DEPTH_TEST);
    f.glEnable(GL_BLEND);
    f.glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    f.glActiveTexture(GL_TEXTURE0);
    f.glBindTexture(GL_TEXTURE_2D, texture);
    f.glBindSampler(0, sampler_);
    overlay_->bind();
    overlay_->setUniformValue("magicOpacity", opacity);
    triangle_.draw();
    overlay_->release();
    f.glBindSampler(0, 0);
    f.glBindTexture(GL_TEXTURE_2D, 0);
    f.glDisable(GL_BLEND);
}

bool MagicLightReveal::encode(GLuint target, QSize size, const MagicScene& scene) {
    const float t = scene.presenceTime();
    if (t < 0) return true;
    const float r = MagicLightWelcome::reveal(t, scene.reducedMotion);
    if (!(r > 0)) return true;
    const double k = double(size.height()) / MagicScene::height;
    const MagicLightCanvas canvas = MagicLightCanvas::forTarget(size.height(), MagicScene::height, scene.presenceScale);
    if (!passes_) passes_ = std::make_unique<SolarPasses>();
    if (!resolved_.valid() || resolved_.size() != canvas.size) {
        if (!resolved_.create(canvas.size, Gl::TargetFormat::rgba8)) return false;
    }
    // The field, its two blurs and the composite, into the light's own image.
    if (!passes_->render(uniforms(t, canvas, r, scene.reducedMotion), false, resolved_.framebuffer(), canvas.size))
        return false;
    // Reduced motion keeps the field still and fades the whole light in and out here.
    lay(target, resolved_.texture(), overlayViewport(scene, k), scene.reducedMotion ? r : 1.0f);
    gl().glViewport(0, 0, size.width(), size.height());
    return true;
}

}  // namespace murmelo
