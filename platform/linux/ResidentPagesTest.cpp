#include "ResidentPages.h"

#include "TestEnvironment.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace murmelo::linuxdesktop {
namespace {

// A megabyte of the test program's read-only data: its pages are the file's.
constexpr size_t TABLE_BYTES = 1 << 20;
const unsigned char readOnlyTable[TABLE_BYTES] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Written data of every kind a program holds: a global changed at run time, a table the loader
// relocated and then made read-only, and the heap.
int writtenGlobal = 1;
const char* const relocatedTable[] = {"eins", "zwei", "drei"};

int64_t statusField(const char* field) {
    FILE* file = std::fopen("/proc/self/status", "re");
    if (!file) return -1;
    char line[256];
    int64_t value = -1;
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, field, std::strlen(field)) == 0) value = std::strtoll(line + std::strlen(field) + 1, nullptr, 10);
    std::fclose(file);
    return value;
}

unsigned tableSum() {
    const volatile unsigned char* bytes = readOnlyTable;
    unsigned sum = 0;
    for (size_t i = 0; i < TABLE_BYTES; i += 512) sum += bytes[i];
    return sum;
}

// The resident kilobytes of a library's code (its executable mappings).
int64_t codeKilobytesOf(const char* library) {
    FILE* file = std::fopen("/proc/self/smaps", "re");
    if (!file) return -1;
    char line[512];
    bool inside = false;
    int64_t sum = 0;
    while (std::fgets(line, sizeof line, file)) {
        char perms[8] = {};
        if (std::sscanf(line, "%*x-%*x %7s", perms) == 1 && std::strchr(line, '/') && std::strlen(perms) == 4) {
            inside = perms[2] == 'x' && std::strstr(line, library);
        } else if (inside && std::strncmp(line, "Rss:", 4) == 0) {
            sum += std::strtoll(line + 4, nullptr, 10);
        }
    }
    std::fclose(file);
    return sum;
}

// Whether every page of the range is mapped in this process now (no fault would bring it).
bool mapped(const void* begin, size_t bytes) {
    FILE* file = std::fopen("/proc/self/pagemap", "re");
    if (!file) return false;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    bool all = true;
    for (uintptr_t a = uintptr_t(begin) & ~(page - 1); a < uintptr_t(begin) + bytes; a += page) {
        uint64_t entry = 0;
        if (std::fseek(file, long(a / page * sizeof entry), SEEK_SET) != 0 || std::fread(&entry, sizeof entry, 1, file) != 1 ||
            !(entry >> 63)) {
            all = false;
            break;
        }
    }
    std::fclose(file);
    return all;
}

TEST(ResidentPages, GivesBackTheFilesPagesOffTheTypingPathAndKeepsEveryWrittenOne) {
    writtenGlobal = 41;
    auto heap = std::make_unique<std::string>(100000, 'x');
    const unsigned sum = tableSum();  // the whole table resident
    const int64_t guiBefore = codeKilobytesOf("libQt6Gui.so");
    const int64_t fileBefore = statusField("RssFile");
    ASSERT_GT(guiBefore, 0);

    const ReleasedPages released = releaseIdlePages();
    const int64_t fileAfter = statusField("RssFile");

    // A library no key needs (the drawing's) went...
    EXPECT_LT(codeKilobytesOf("libQt6Gui.so"), guiBefore);
    EXPECT_GT(fileBefore - fileAfter, 0);
    EXPECT_GT(released.codeKilobytes, 0);
    EXPECT_GE(released.objects, 1);
    EXPECT_GT(residentKilobytes(), 0);
    // ...the program's own code and tables, and the libraries every key runs, stayed: the
    // next word typed would otherwise fault them back in.
    EXPECT_TRUE(mapped(readOnlyTable, TABLE_BYTES));
    EXPECT_GT(codeKilobytesOf("libQt6Core.so"), 0);
    EXPECT_GT(codeKilobytesOf("libc.so"), 0);

    EXPECT_EQ(tableSum(), sum);
    EXPECT_EQ(readOnlyTable[0], 7);
    EXPECT_EQ(writtenGlobal, 41);
    EXPECT_STREQ(relocatedTable[1], "zwei");
    EXPECT_EQ(heap->size(), 100000u);
    EXPECT_EQ(std::count(heap->begin(), heap->end(), 'x'), 100000);

    // A second release right away finds little to give and breaks nothing.
    releaseIdlePages();
    EXPECT_EQ(writtenGlobal, 41);
    EXPECT_STREQ(relocatedTable[2], "drei");
}

// When the release comes: a person's windows opened and closed over time, and the releases
// (with their reasons) each script expects by its end.
TEST(ResidentPages, ReleasesAfterTheStartAfterTheLastWindowClosedAndAfterAUse) {
    enum class Step { showWindow, hideWindow, showPanel, hidePanel, used, typed, wait };
    struct Action {
        Step step;
        double seconds = 0;
    };
    const QString start = QStringLiteral("после старта"), closed = QStringLiteral("после закрытия окна"),
                  used = QStringLiteral("после диктовки");
    const struct {
        const char* name;
        std::vector<Action> actions;
        QStringList releases;
    } cases[] = {
        {"only the start's, once it settled", {{Step::wait, 4.9}}, {}},
        {"the start's also with the introduction open", {{Step::showWindow}, {Step::wait, 5.1}, {Step::wait, 60}}, {start}},
        {"a window closed: some seconds after",
         {{Step::wait, 6}, {Step::showWindow}, {Step::hideWindow}, {Step::wait, 5.1}},
         {start, closed}},
        {"not yet at the seconds' end",
         {{Step::wait, 6}, {Step::showWindow}, {Step::hideWindow}, {Step::wait, 4.9}},
         {start}},
        {"reopened meanwhile: nothing while it is open, then after it closes",
         {{Step::wait, 6}, {Step::showWindow}, {Step::hideWindow}, {Step::wait, 2}, {Step::showWindow},
          {Step::wait, 30}, {Step::hideWindow}, {Step::wait, 5.1}},
         {start, closed}},
        {"panels and cards come and go without one",
         {{Step::wait, 6}, {Step::showPanel}, {Step::hidePanel}, {Step::wait, 30}},
         {start}},
        {"a use without a window of its own: some seconds after",
         {{Step::wait, 6}, {Step::used}, {Step::wait, 4.9}, {Step::used}, {Step::wait, 5.1}},
         {start, used}},
        {"a use while a window is open: that window's closing releases",
         {{Step::wait, 6}, {Step::showWindow}, {Step::used}, {Step::wait, 30}, {Step::hideWindow}, {Step::wait, 5.1}},
         {start, closed}},
        // The person types at a second's pace from the start on: the release waits for them to rest.
        {"typed through the start's seconds: not while the keys come",
         {{Step::wait, 1}, {Step::typed}, {Step::wait, 1}, {Step::typed}, {Step::wait, 1}, {Step::typed},
          {Step::wait, 1}, {Step::typed}, {Step::wait, 1.5}, {Step::typed}, {Step::wait, 4.9}},
         {}},
        {"typed through the start's seconds, then a rest",
         {{Step::wait, 4}, {Step::typed}, {Step::wait, 2}, {Step::typed}, {Step::wait, 10.1}},
         {start}},
        {"a window closed while typing: not while the keys come",
         {{Step::wait, 6}, {Step::showWindow}, {Step::hideWindow}, {Step::wait, 3}, {Step::typed}, {Step::wait, 3},
          {Step::typed}, {Step::wait, 4.9}},
         {start}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnvironment env;
        QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        QStringList releases;
        quint64 keys = 0;
        // The release runs off the main thread; what it gave is told on it.
        bool releasedOnMain = false, reportedOnMain = true;
        IdlePagesRelease release(
            [&] {
                releasedOnMain = releasedOnMain || MainQueue::shared().isMainThread();
                return ReleasedPages{};
            },
            [&](const QString& why, const ReleasedPages&) {
                reportedOnMain = reportedOnMain && MainQueue::shared().isMainThread();
                releases << why;
            },
            [](std::function<void()> job) { std::thread(std::move(job)).join(); }, [&keys] { return keys; });
        release.start();
        for (const Action& a : c.actions) {
            switch (a.step) {
            case Step::showWindow: window.show(); break;
            case Step::hideWindow: window.hide(); break;
            case Step::showPanel: panel.show(); break;
            case Step::hidePanel: panel.hide(); break;
            case Step::used: release.afterUse(used); break;
            case Step::typed: ++keys; break;
            case Step::wait: env.advance(a.seconds); break;
            }
        }
        env.queue().runPending();
        EXPECT_EQ(releases, c.releases);
        EXPECT_FALSE(releasedOnMain);
        EXPECT_TRUE(reportedOnMain);
    }
}

}  // namespace
}  // namespace murmelo::linuxdesktop
