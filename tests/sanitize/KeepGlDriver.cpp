// Linked into every program of the sanitizer build (-DMURMELO_SANITIZE=ON). Mesa unloads its
// software driver, and LLVM with it, when the display closes; the leak check at exit then no
// longer sees their globals, and what those held is reported as leaked in frames of an unloaded
// module that no suppression can name. Loaded here once more and never unloaded, the driver's
// memory stays reachable, and a leak that is reported is one to look at.
#include <dlfcn.h>

namespace {

__attribute__((constructor)) void keepSoftwareGlDriverLoaded() {
    ::dlopen(MURMELO_SOFTWARE_GL_DRIVER, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}

}  // namespace
