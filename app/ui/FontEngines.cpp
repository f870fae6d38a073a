#include "ui/FontEngines.h"

#include <dlfcn.h>

namespace murmelo::FontEngines {

bool release() {
    // Qt has no public call for it: its cache's own instance() and clear(), which the font
    // database runs whenever the fonts change, are looked up by name, so that a Qt without them
    // only keeps its fonts.
    using Instance = void* (*)();
    using Clear = void (*)(void*);
    static const auto instance = reinterpret_cast<Instance>(dlsym(RTLD_DEFAULT, "_ZN10QFontCache8instanceEv"));
    static const auto clear = reinterpret_cast<Clear>(dlsym(RTLD_DEFAULT, "_ZN10QFontCache5clearEv"));
    if (!instance || !clear) return false;
    void* cache = instance();
    if (!cache) return false;
    clear(cache);
    return true;
}

}  // namespace murmelo::FontEngines
