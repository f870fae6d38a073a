#pragma once
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include "ui/Presence.h"

namespace murmelo {

// A bead: a still sphere of the drop's water, BEAD_BODY_PT across in a transparent square of
// BEAD_BOX_PT, rendered once per display scale with the water shader's head and shading and
// kept for the life of the process.
//
// The images are rendered by a short-lived child of our own executable (its hidden mode
// RENDER_ARGUMENT), which hands the pixels back through a pipe: the OpenGL driver (on a
// software renderer a compiler library of some sixty megabytes, and as much again of its
// heap) then never enters this long-running process for a few still images.
inline constexpr float BEAD_TIME = 12.0f;
inline constexpr int BEAD_SAMPLES = 3;
// The bead's shape piece: `ABSORB` and `mapDrop` for a sphere with the resting tremor.
extern const char* const BEAD_GEOMETRY;

// The bead program's fragment text: head, shape, shading and the bead's entry.
QString beadMSL(double bodyPt, int samples, const QString& geometry = QString::fromLatin1(BEAD_GEOMETRY));

namespace BeadDrop {

// The bead of BEAD_BOX_PT points at that scale (device pixel ratio set), premultiplied; the
// same image on every later call; a null image when it cannot be rendered. Any thread; a
// caller that comes during a render waits for it (at most RENDER_SECONDS).
QImage image(double scale);
// The bead at that scale if it is rendered already, else a null image at once; a scale not yet
// asked for starts its render from the thread pool (a later call then finds it). Never waits:
// for painting. Main thread.
QImage imageIfReady(double scale);
// Renders the images for the scales of all current screens in one child, from the thread
// pool. Main thread.
void prewarm();
// The scales of those screens, once each.
QList<double> prewarmScales(const QList<double>& screenScales);
// One render in this process, not cached; a null image when it cannot be made. GUI thread
// (its offscreen surface is made there); the renderer child and the benchmarks use it.
QImage render(double boxPt, double bodyPt, double scale, int samples = BEAD_SAMPLES,
              const QString& geometry = QString::fromLatin1(BEAD_GEOMETRY), float time = BEAD_TIME, float lv = 0.05f);
// Pixels per side: boxPt × scale, halves away from zero.
int pixelSize(double boxPt, double scale);

// The executable's hidden mode: `murmelo --bead-render SCALE...` renders the bead at each
// scale and writes the outcomes to standard output. Not a user's option.
inline constexpr const char* RENDER_ARGUMENT = "--bead-render";
// The child's whole time: loading the driver, compiling and rendering take well under a
// second on a software renderer; past this it is taken for hung and ended.
inline constexpr double RENDER_SECONDS = 10.0;
// The hidden mode's body, called by main() before anything else starts; its exit status.
int renderMain(int argc, char** argv);

// The child that image() starts: the program, the arguments before the scales, and its time.
struct Renderer {
    QString program;
    QStringList arguments;
    double seconds = RENDER_SECONDS;
};
// Our executable beside the running one, in its hidden mode.
Renderer defaultRenderer();

// Tests: another child (none: the default); forgets the cache and the remembered failure.
void setRendererForTesting(std::optional<Renderer> renderer);
// Tests: the child finds no OpenGL (its window system is given none); forgets the cache and
// the remembered failure.
void switchOffForTesting(bool off);

}  // namespace BeadDrop

}  // namespace murmelo
