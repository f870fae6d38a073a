#pragma once
#include "onboarding/MagicLightWelcome.h"
#include "presence/DropMotion.h"
#include "ui/GlHelper.h"

#include <QRect>
#include <memory>

class QOpenGLShaderProgram;

namespace murmelo {

class MagicScene;
class SolarPasses;

// The presence indicator's light field opening inside the welcome scene: the drop's own light
// passes (field, two half-size blurs, composite) at the presence canvas size, then laid over
// the frame at the presence rectangle.
class MagicLightReveal {
public:
    // Builds the overlay program; needs a current context that shares with the drop's
    // programs. Nothing when it does not build (the log of the compiler in *log).
    static std::unique_ptr<MagicLightReveal> make(QString* log);
    ~MagicLightReveal();

    // Draws the light over `target` (a framebuffer of that size in pixels) for the scene's
    // presence time; true when nothing needs drawing or everything was drawn, false when a
    // target cannot be made.
    bool encode(GLuint target, QSize size, const MagicScene& scene);

    // Lays a premultiplied texture (bottom row first) over the framebuffer `target` inside
    // that viewport, times the opacity: the light's last pass, also used for the overlay card.
    void lay(GLuint target, GLuint texture, const QRect& viewport, float opacity);

    // The light field's uniforms for that time, canvas and envelope.
    static SolarUniforms uniforms(float t, const MagicLightCanvas& canvas, float r, bool reduced);
    // The presence rectangle in target pixels, GL's origin at the bottom left.
    static QRect overlayViewport(const MagicScene& scene, double pixelsPerUnit);

    // Whether the light's targets exist (made by the first frame that shows the light).
    bool hasTargets() const { return passes_ != nullptr; }
    QSize canvasSize() const { return resolved_.size(); }

private:
    MagicLightReveal();
    std::unique_ptr<QOpenGLShaderProgram> overlay_;
    std::unique_ptr<SolarPasses> passes_;
    Gl::RenderTarget resolved_;
    Gl::FullScreenTriangle triangle_;
    GLuint sampler_ = 0;
};

}  // namespace murmelo
