#pragma once
#include "settings/application/PrefsAppActions.h"
#include "settings/appearance/PrefsAppearanceActions.h"
#include "settings/dictation/PrefsDictationActions.h"
#include "settings/history/PrefsHistoryActions.h"
#include "settings/home/PrefsHomeActions.h"
#include "settings/meetings/PrefsMeetingsActions.h"

namespace murmelo {

// Every page's actions and the rail's own: what the root view hands each page it makes. The
// window implements it. An action that two pages ask for (the look, the voice keys, the
// clipboard and meeting switches) is one method of the window answering both.
class PrefsActions : public PrefsHomeActions,
                     public PrefsDictationActions,
                     public PrefsHistoryActions,
                     public PrefsMeetingsActions,
                     public PrefsAppActions,
                     public PrefsAppearanceActions {
public:
    // The month's record made current before the statistics page shows it.
    virtual void activateStatistics() = 0;
};

}  // namespace murmelo
