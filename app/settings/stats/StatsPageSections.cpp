#include "settings/stats/StatsPrefsView.h"

#include "settings/stats/StatsSections.h"

namespace murmelo {

// The sections under the month header, top to bottom. Each is called on every redraw with
// the fresh snapshot; one that returns nullptr is left out of that redraw.
std::vector<StatsPageSection> statsPageSections() {
    return {
        [](const StatsPageContext& c) -> QWidget* { return new StatsHeroCard(c.snapshot, c.w); },
        [](const StatsPageContext& c) -> QWidget* { return new StatsValueStoryCard(c.snapshot, c.w); },
        [](const StatsPageContext& c) -> QWidget* {
            // A month without any help shows no support card and leaves no gap.
            if (StatsSections::supportItems(c.snapshot.record).empty()) return nullptr;
            return new StatsSupportCard(c.snapshot, c.w);
        },
        [](const StatsPageContext& c) -> QWidget* { return new StatsTrendCard(c.snapshot, c.w); },
    };
}

}  // namespace murmelo
