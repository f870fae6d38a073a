#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace murmelo {

// How the drop windows draw: with OpenGL where a graphics processor does it, else with the
// raster painter. Mesa's software renderer draws OpenGL on the processor at tens of
// milliseconds a frame and brings its compiler (some hundred megabytes) into the process, so
// OpenGL is used only where it is the hardware's.
namespace DropDrawing {

enum class Kind { openGl, raster };

// The executable's hidden mode: `murmelo --gl-renderer` prints the name of the renderer an
// OpenGL context gets (nothing without one). Not a user's option.
inline constexpr const char* PROBE_ARGUMENT = "--gl-renderer";
// Loading the driver takes well under a second; past this the probe is taken for hung.
inline constexpr double PROBE_SECONDS = 5.0;

// A render node of a graphics processor in the folder ("renderD128"...).
bool hasRenderNode(const QString& folder = QStringLiteral("/dev/dri"));
// The choice from the override (MURMELO_DROP_DRAWING: "raster" or "opengl"; others are
// ignored), whether a render node exists, and the renderer the probe named (empty: it found no
// OpenGL; none: not asked). A reason for the log comes with it.
Kind decide(const QByteArray& override, bool renderNode, const std::optional<QByteArray>& probed,
            QString* reason = nullptr);

// Starts the probe off the main thread where the choice needs it. Called at start-up.
void prepare();
// The choice, logged once; waits for a probe still running (at most PROBE_SECONDS).
Kind chosen();

// The hidden mode's body, called by main() before anything else starts.
int probeMain(int argc, char** argv);

// Tests: a fixed choice (none: decide again).
void setForTesting(std::optional<Kind> kind);

}  // namespace DropDrawing

}  // namespace murmelo
