#pragma once
#include "platform/Screens.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace murmelo {

// What the state hub asks of the floating presence indicators and the quick panel. The
// presence subsystem derives its indicators from these; until it is there they do nothing.

enum class LadderState { rest, live, think, error };
enum class DropState { idle, recording, recognizing, succeeded };

// Where a drop sits: hanging under the top edge, or rising from a bottom corner.
enum class DropPlacement { top, bottomLeft, bottomRight };
inline constexpr std::array<DropPlacement, 3> DROP_PLACEMENTS{DropPlacement::top, DropPlacement::bottomLeft,
                                                              DropPlacement::bottomRight};
QString rawValue(DropPlacement placement);
// Exactly the three raw texts; anything else gives nothing.
std::optional<DropPlacement> dropPlacementFromRaw(const QString& raw);
inline bool isCorner(DropPlacement placement) { return placement != DropPlacement::top; }

// The notch "ladder" indicator.
class LadderPresence {
public:
    virtual ~LadderPresence() = default;
    virtual void set(LadderState) {}
    virtual void show() {}
};

// The "drop" indicator.
class DropPresence {
public:
    virtual ~DropPresence() = default;
    virtual void set(DropState, bool /*particleOnly*/ = false, bool /*cloud*/ = false) {}
    // Builds the drop windows of every screen at the placement (again, when they exist); false
    // when no drop can be drawn, so that the status item stands in.
    virtual bool show(DropPlacement) { return true; }
    // Puts every drop window away until the next show().
    virtual void hide() {}
    // Raises the visible drop windows again while the drop is active.
    virtual void bringToFront() {}
    // Told when the drop returns to idle by itself (the success look has run its time), so
    // that whoever asked for the success knows the drop rests again.
    std::function<void()> returnedToIdle;
    // Told when a drop window was to be shown and cannot be drawn (the drop hides itself), so
    // that the status item stands in.
    std::function<void()> cannotDraw;
    // Told when the drop has come to rest after showing something (a dictation, a meeting's
    // look): what that took can be given back.
    std::function<void()> rested;
};

// The bead of the Quick Actions bar: a sphere BEAD_BODY_PT across in a transparent square of
// BEAD_BOX_PT (the bar sizes itself from both).
inline constexpr double BEAD_BODY_PT = 31;
inline constexpr double BEAD_BOX_PT = 35;
// The bead image at a display scale, from the presence once it is installed, if it is rendered
// already (asking starts its render); a null image (always, before that) tells the bar to draw
// its own bead until the image arrives. Never waits.
using BeadImageProvider = std::function<QImage(double scale)>;
void setBeadImageProvider(BeadImageProvider provider);
QImage beadImage(double scale);

// The quick panel that a plain click on the status item toggles.
class QuickPanelController {
public:
    virtual ~QuickPanelController() = default;
    // The horizontal screen coordinate under which the panel opens.
    std::optional<double> anchorX;
    // The status item's icon the panel opened from (bottom-left-origin model): the panel never
    // covers it, nor the tray around it.
    std::optional<QRectF> anchorIcon;
    // Opens the panel (on the screen, when given) or closes it.
    virtual void toggle(std::optional<ScreenInfo> /*screen*/) {}
    // The person opened the panel from the status item (by its click or its keyboard activation):
    // the open panel takes the keyboard, so that Tab walks it, and stays until the person closes
    // it or clicks elsewhere.
    virtual void takeKeyboard() = 0;
    // The pointer is on its way to the panel (onto the status item's icon, into its zone): what
    // the open would make for the panel as it stands (its window, faces, layout and pictures)
    // is made now, so that the click costs no more than an open on nothing new. Nothing is shown.
    virtual void prepareAhead() = 0;
    // The hover zones that open the panel from the drop, one per screen at the placement.
    virtual void installHoverZone(DropPlacement) {}
    virtual void removeHoverZone() {}

    static QuickPanelController& shared();
    static void install(QuickPanelController* controller);
};

}  // namespace murmelo
