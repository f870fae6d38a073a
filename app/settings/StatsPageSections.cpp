#include "settings/StatsPrefsView.h"

namespace murmelo {

// The sections under the month header, top to bottom. Each is called on every redraw with
// the fresh snapshot; one that returns nullptr is left out of that redraw.
std::vector<StatsPageSection> statsPageSections() { return {}; }

}  // namespace murmelo
