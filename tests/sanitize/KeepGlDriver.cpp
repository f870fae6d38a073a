// Linked into every program of the sanitizer build (-DMURMELO_SANITIZE=ON). Mesa unloads its
// software driver, and LLVM with it, when the display closes; the leak check at exit then no
// longer sees their globals, and what those held is reported as leaked in frames of an unloaded
// module that no suppression can name. So a driver, once a program has loaded it, is never
// unloaded: its memory stays reachable, and a leak that is reported is one to look at. A program
// that never draws with OpenGL never loads it (the drop drawn by the processor counts on that).
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

bool isGlDriver(void* handle) {
    link_map* map = nullptr;
    if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
    static const char* const parts[] = {"_dri.so", "libgallium", "libLLVM"};
    for (const char* part : parts)
        if (std::strstr(map->l_name, part)) return true;
    return false;
}

}  // namespace

// Stands before the C library's (and the sanitizer's) dlclose: Mesa's loader calls it by name.
extern "C" __attribute__((visibility("default"))) int dlclose(void* handle) {
    using Close = int (*)(void*);
    static const Close next = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "dlclose"));
    if (isGlDriver(handle)) return 0;
    return next ? next(handle) : -1;
}
