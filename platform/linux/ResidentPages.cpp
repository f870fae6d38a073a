#include "ResidentPages.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace murmelo::linuxdesktop {

namespace {

struct Walk {
    uintptr_t page = 0;
    int objects = 0;
    int index = 0;
};

// An object whose code the loader must write to (text relocations) keeps its pages.
bool writesItsText(const dl_phdr_info* info) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_DYNAMIC) continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + segment.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL) return true;
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)) return true;
        }
    }
    return false;
}

// Runs while the loader's list is held: an object seen here stays mapped until it returns, so
// a library unloaded meanwhile cannot leave its addresses to someone else's written pages.
// The code every key and word runs: the program itself and the libraries its key stream,
// word decisions and typed corrections call. Given back, it would come back page by page
// under the next word typed, a few milliseconds of minor faults where the word has well
// under one; what the start, the windows and the drawing needed goes.
bool onTheTypingPath(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    static const char* const kept[] = {"libQt6Core.", "libc.", "libstdc++.", "libm.", "libgcc_s.", "ld-linux",
                                       "libicu", "libX11.", "libxcb.", "libXi.", "libXtst.", "libXext.",
                                       "libxkbcommon.", "libhunspell", "libdouble-conversion.", "libpcre2-16."};
    for (const char* prefix : kept)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

int releaseObject(dl_phdr_info* info, size_t, void* data) {
    auto& walk = *static_cast<Walk*>(data);
    const int index = walk.index++;
    // The program itself comes first, nameless: it is on the typing path. After it only files
    // (not the kernel's vdso).
    if (index == 0 || !info->dlpi_name || info->dlpi_name[0] != '/') return 0;
    if (onTheTypingPath(info->dlpi_name)) return 0;
    if (writesItsText(info)) return 0;
    uintptr_t relroBegin = 0, relroEnd = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_GNU_RELRO) continue;
        relroBegin = (info->dlpi_addr + segment.p_vaddr) & ~(walk.page - 1);
        relroEnd = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + walk.page - 1) & ~(walk.page - 1);
    }
    bool released = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        // Written segments hold the program's data; only what is read as the file has it goes.
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) || segment.p_filesz != segment.p_memsz) continue;
        uintptr_t begin = (info->dlpi_addr + segment.p_vaddr + walk.page - 1) & ~(walk.page - 1);
        uintptr_t end = (info->dlpi_addr + segment.p_vaddr + segment.p_filesz) & ~(walk.page - 1);
        // The relocated tables become read-only after relocation, but they are written pages.
        if (relroEnd > begin && relroBegin < end) {
            if (relroBegin > begin) end = relroBegin;
            else begin = relroEnd;
        }
        if (end <= begin) continue;
        if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0) released = true;
    }
    if (released) ++walk.objects;
    return 0;
}

int64_t statusKilobytes(const char* field) {
    FILE* file = std::fopen("/proc/self/status", "re");
    if (!file) return 0;
    char line[256];
    int64_t value = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::strtoll(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return value;
}

}  // namespace

ReleasedPages releaseIdlePages() {
    // What went is read from the kernel's own counts: other threads go on meanwhile, so the
    // figures are close, never exact.
    const auto gone = [](int64_t before, int64_t after) { return before > after ? before - after : 0; };
    QElapsedTimer took;
    took.start();
    ReleasedPages released;
    const int64_t anonymousBefore = statusKilobytes("RssAnon");
    malloc_trim(0);
    released.heapKilobytes = gone(anonymousBefore, statusKilobytes("RssAnon"));

    const int64_t fileBefore = statusKilobytes("RssFile");
    Walk walk;
    walk.page = uintptr_t(sysconf(_SC_PAGESIZE));
    dl_iterate_phdr(releaseObject, &walk);
    released.codeKilobytes = gone(fileBefore, statusKilobytes("RssFile"));
    released.objects = walk.objects;
    released.tookMicroseconds = took.nsecsElapsed() / 1000;
    return released;
}

int64_t residentKilobytes() { return statusKilobytes("VmRSS"); }

namespace {

// A window of its own (not a panel, card, menu or dialog over one).
bool isMainWindow(const QWindow* window) { return window->type() == Qt::Window && !window->transientParent(); }

bool mainWindowOpen() {
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && isMainWindow(window)) return true;
    return false;
}

}  // namespace

IdlePagesRelease::IdlePagesRelease(std::function<ReleasedPages()> release,
                                   std::function<void(const QString&, const ReleasedPages&)> report,
                                   std::function<void(std::function<void()>)> background,
                                   std::function<quint64()> keysTyped)
    : release_(std::move(release)),
      report_(std::move(report)),
      background_(std::move(background)),
      keysTyped_(std::move(keysTyped)) {}

IdlePagesRelease::~IdlePagesRelease() { pending_.cancel(); }

void IdlePagesRelease::start() {
    // The start's own code goes also while the introduction shows: it is never run again.
    arm(AFTER_START_SECONDS, QStringLiteral("после старта"), false);
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

void IdlePagesRelease::afterUse(const QString& why) { arm(AFTER_WINDOW_SECONDS, why, true); }

bool IdlePagesRelease::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWindowType() && isMainWindow(static_cast<QWindow*>(watched)))
        arm(AFTER_WINDOW_SECONDS, QStringLiteral("после закрытия окна"), true);
    return false;
}

void IdlePagesRelease::arm(double seconds, const QString& why, bool waitForWindows) {
    pending_.cancel();
    keysAtArm_ = keysTyped_();
    pending_ = MainQueue::shared().after(seconds, [this, seconds, why, waitForWindows] {
        // A window open again: it is in use, and closing it arms the release anew.
        if (waitForWindows && mainWindowOpen()) return;
        // The person typed meanwhile: once the keys have rested as long.
        if (keysTyped_() != keysAtArm_) {
            arm(seconds, why, waitForWindows);
            return;
        }
        background_([release = release_, alive = std::weak_ptr<bool>(alive_), this, why] {
            const ReleasedPages released = release();
            MainQueue::shared().post([alive, this, why, released] {
                if (!alive.expired()) report_(why, released);
            });
        });
    });
}

}  // namespace murmelo::linuxdesktop
