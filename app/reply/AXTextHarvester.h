#pragma once
#include <QRectF>
#include <QString>
#include <optional>

namespace murmelo {

// Text read out of another application through the accessibility interface: the selection
// of its focused element, and a bounded walk over its front window's tree. Password fields
// and everything inside them are never read. Both reads block for as long as the other
// application takes, so callers run them off the main thread.
namespace AXTextHarvester {

struct Harvest {
    std::optional<QString> text;
    bool hitDeadline = false;
    int nodes = 0;
    // Characters of it that come from editors and documents (the text a person reads), not
    // from the labels around them.
    int contentCharacters = 0;
};

inline constexpr double timeBudget = 1.5;
// How long one call to the application may wait.
inline constexpr float messagingTimeout = 0.6f;
inline constexpr int maxDepth = 59;
inline constexpr int maxNodes = 6000;
inline constexpr int maxCharacters = 60000;

std::optional<QString> selectedText(qint64 pid);
// The deadline is read from the shared clock's uptime.
Harvest harvestWindow(qint64 pid, double budget);
// Where the front window shows its document, on screen: the window's rectangle less the menu
// bar, tool bars and status bar along its edges. None when the application gives no
// rectangles, or when nothing of the window would be left.
std::optional<QRectF> documentRegion(qint64 pid, double budget);

}  // namespace AXTextHarvester
}  // namespace murmelo
