#pragma once

#include "platform/MainQueue.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace murmelo::linuxdesktop {

// What one release gave back, in kilobytes of the process's resident memory.
struct ReleasedPages {
    int64_t codeKilobytes = 0;  // read-only pages of the program and its libraries
    int64_t heapKilobytes = 0;  // free heap pages of every malloc arena
    int objects = 0;            // the loaded objects whose pages were given back
    int64_t tookMicroseconds = 0;
};

// Gives back the resident pages that starting needed and running may not: the code and
// read-only data of every library loaded that no key needs (drawing, sound, the session's
// services: what the start and the windows ran), and the heap's free pages. The program's
// own code and the libraries of the typing path stay, so the next word typed never waits
// for its code to come back. Nothing is lost: those pages are the files' own and come back
// from the page cache on their next use, as a minor fault; written pages (data, relocated
// tables, the heap's live blocks) are never touched. Safe from any thread, also while another
// loads or unloads a library.
ReleasedPages releaseIdlePages();

// The process's resident memory (VmRSS) in kilobytes; 0 when it cannot be read.
int64_t residentKilobytes();

// When the idle pages go: once the start has settled, and again some seconds after the last of
// the program's own windows (the introduction, settings, meetings; not its panels and cards,
// which come and go with every dictation) closed, since what drew it waits for the next opening.
// A window's release waits while another such window is open: the person is using it. Any
// release waits until the person's keys have rested as long: given back under typing, the
// pages' unmapping stops every processor the program runs on, and what the keys need comes
// back fault by fault.
class IdlePagesRelease : public QObject {
public:
    // Long enough for the start's background loading (models, word sets, the first health pulse).
    static constexpr double AFTER_START_SECONDS = 5;
    static constexpr double AFTER_WINDOW_SECONDS = 5;
    // release gives the pages back, run through background (off the main thread: it takes
    // a tenth of a second or more, and no key may wait for it); report hears on the main
    // thread what it gave and why ("после старта"); keysTyped counts the person's keys and clicks
    // so far (any thread).
    IdlePagesRelease(std::function<ReleasedPages()> release,
                     std::function<void(const QString& why, const ReleasedPages&)> report,
                     std::function<void(std::function<void()>)> background, std::function<quint64()> keysTyped);
    ~IdlePagesRelease() override;
    // Arms the release after the start and watches the windows (on the main thread).
    void start();
    // Arms it after a use that shows no window of its own (a dictation: its code and what its
    // drop drew wait for the next one), in AFTER_WINDOW_SECONDS unless a window is open.
    void afterUse(const QString& why);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arm(double seconds, const QString& why, bool waitForWindows);
    std::function<ReleasedPages()> release_;
    std::function<void(const QString&, const ReleasedPages&)> report_;
    std::function<void(std::function<void()>)> background_;
    std::function<quint64()> keysTyped_;
    quint64 keysAtArm_ = 0;
    TimerHandle pending_;
    // A release that ends after this object is gone reports to nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace murmelo::linuxdesktop
