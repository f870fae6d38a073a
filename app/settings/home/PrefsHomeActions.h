#pragma once
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

namespace murmelo {

// What the home page's cards ask of the settings window: the look, the two voice keys and the
// tools' switches. The window implements it; each choice writes through its owner and reads
// the owner back into the model.
class PrefsHomeActions {
public:
    virtual ~PrefsHomeActions() = default;
    virtual void pickAppearance(AppAppearance appearance) = 0;
    virtual void pickOrbStyle(AppOrbStyle style) = 0;
    virtual void pickPresence(PresenceStyle style) = 0;
    virtual void pickDictationKey(qint64 code) = 0;
    virtual void pickCommandKey(qint64 code) = 0;
    virtual void toggleClip() = 0;
    virtual void toggleHomePunctuation() = 0;
    virtual void toggleMeetingGesture() = 0;
    virtual void toggleHomeSelectionActions() = 0;
    virtual void toggleHomeLayout() = 0;
};

// The way from a home card to another page, which the root view answers over the model it
// shows.
class PrefsHomeNavigation {
public:
    virtual ~PrefsHomeNavigation() = default;
    // Leaves the statistics page for a tab.
    virtual void openHomeDestination(PrefsTab tab) = 0;
};

// What the home page's widgets are made with: the model, the window's actions, the way to
// other pages, the key pickers' open flags (view state that outlives the page) and the palette.
struct PrefsHomeView {
    PrefsState& st;
    PrefsHomeActions& ctl;
    PrefsHomeNavigation& nav;
    bool& homeDictationPickerOpen;
    bool& homeCommandPickerOpen;
    Water w;
};

}  // namespace murmelo
