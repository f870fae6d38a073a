#pragma once
#include "onboarding/MagicLightReveal.h"
#include "ui/GlHelper.h"

#include <QImage>
#include <QSize>
#include <array>
#include <memory>

class QOpenGLShaderProgram;

namespace murmelo {

class MagicScene;

enum class MagicRenderError { unavailable, allocation, command };

// The block the scene's program reads each frame (std140: a column-major matrix, two vec4).
struct MagicUniforms {
    std::array<float, 16> projection{};
    std::array<float, 4> viewport{};
    std::array<float, 4> magic{};
};
static_assert(sizeof(MagicUniforms) == 96);

// Draws one frame of the welcome scene with OpenGL 3.3: the wand (depth-tested and writing
// depth) and the glow (tested, not writing) into a four-times multisampled target with a float
// depth buffer, resolved into the caller's framebuffer, then the light reveal over it. Reads
// the scene, never changes it. Every call needs a current context that shares with the drop's
// programs, the same one for the life of the renderer (its targets and buffers belong to it).
class MagicRenderer {
public:
    // Nothing without OpenGL 3.3 or when a program does not build (`unavailable`).
    static std::unique_ptr<MagicRenderer> make(MagicScene& scene, MagicRenderError* error = nullptr);
    ~MagicRenderer();
    MagicRenderer(const MagicRenderer&) = delete;
    MagicRenderer& operator=(const MagicRenderer&) = delete;

    // One frame into the framebuffer `target` of that size in pixels; false when a target or a
    // buffer cannot be made, a framebuffer is not complete or OpenGL reports an error.
    bool encode(GLuint target, QSize size);
    // The current scene drawn offscreen in the drop's own context and read back, top row
    // first, premultiplied; a null image and the reason otherwise.
    QImage snapshot(int width, int height, MagicRenderError* error = nullptr);

    int lastVertexCount() const { return lastVertexCount_; }
    QSize multisampleSize() const { return multisample_ && multisample_->valid() ? multisample_->size() : QSize(); }
    MagicLightReveal& light() { return *light_; }

    // Perspective (focal distance 1900, near 10, far 12000) times the view that puts the
    // camera over the scene's centre: at z = 0 the view covers exactly width by height.
    static std::array<float, 16> projection(float width, float height);
    static MagicUniforms uniforms(const MagicScene& scene);

private:
    explicit MagicRenderer(MagicScene& scene);
    bool draw(GLuint target, QSize size);

    MagicScene& scene_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unique_ptr<MagicLightReveal> light_;
    std::unique_ptr<Gl::RenderTarget> multisample_;
    GLuint vao_ = 0, vertices_ = 0, block_ = 0;
    int lastVertexCount_ = 0;
};

}  // namespace murmelo
