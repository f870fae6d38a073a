// What the Quick Actions bead waits for between the mouse-up that ends a selection and the
// bead on the screen: the controller's fixed wait before it reads, then the selection reader's
// accessibility calls to the application that holds the selection. Each call is a round trip
// over the accessibility bus; on a loaded machine each costs about what a key's echo read back
// through accessibility costs. The reader asks for the element under the pointer only when the
// focused element holds no selection; pointer_probe_ms is what that asking costs, which every
// read paid before. Reported per read: its time, its calls by kind, and the time of
// one round trip (the focused field's value) measured between reads, so the ratio stands for
// "times a key's echo" in the same seconds.
// Runs inside the test desktop, beside busy loops for the loaded figure:
//   scripts/desktop-session --target build/bin/murmelo_test_target build/bin/murmelo_bead_bench
#include "ai/QuickActionSelectionReader.h"
#include "ai/QuickActionsController.h"
#include "input/ClipboardManager.h"
#include "linux/AtspiAccessibility.h"
#include "linux/QtPasteboard.h"
#include "linux/QtScreens.h"
#include "linux/X11Workspace.h"
#include "platform/Service.h"

#include "base/Defaults.h"
#include "platform/QtMainQueue.h"

#include "DesktopHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace murmelo;
using namespace murmelo::linuxdesktop;

namespace {

// The real backend, with each call counted by its kind.
class CountingAccessibility final : public Accessibility {
public:
    explicit CountingAccessibility(Accessibility& real) : real_(real) {}
    QMap<QString, int> calls;

    AXElementPtr focusedElement(AXError* e) override { return count("focused", real_.focusedElement(e)); }
    AXElementPtr applicationElement(qint64 pid) override { return count("application", real_.applicationElement(pid)); }
    AXElementPtr focusedElementOf(const AXElement& a, AXError* e) override {
        return count("focusedOf", real_.focusedElementOf(a, e));
    }
    QVariant attribute(const AXElement& el, const QString& name, AXError* e) override {
        return count(name, real_.attribute(el, name, e));
    }
    AXError setAttribute(const AXElement& el, const QString& name, const QVariant& v) override {
        return count("set " + name, real_.setAttribute(el, name, v));
    }
    AXError isAttributeSettable(const AXElement& el, const QString& name, bool* s) override {
        return count("settable " + name, real_.isAttributeSettable(el, name, s));
    }
    AXElementPtr elementAtPoint(const AXElement& a, QPointF p, AXError* e) override {
        return count("elementAtPoint", real_.elementAtPoint(a, p, e));
    }
    AXElementPtr parent(const AXElement& el, AXError* e) override { return count("parent", real_.parent(el, e)); }
    std::optional<QRectF> boundsForRange(const AXElement& el, AXRange r, AXError* e) override {
        return count("boundsForRange", real_.boundsForRange(el, r, e));
    }
    std::optional<qint64> pid(const AXElement& el) override { return count("pid", real_.pid(el)); }
    AXError setMessagingTimeout(const AXElement& el, float s) override { return real_.setMessagingTimeout(el, s); }
    void settle(double s) override { real_.settle(s); }
    bool isProcessTrusted() override { return real_.isProcessTrusted(); }
    bool reportsEmptyValueReliably(const AXElement& el) override { return real_.reportsEmptyValueReliably(el); }
    bool sameElement(const AXElement& a, const AXElement& b) override { return count("sameElement", real_.sameElement(a, b)); }
    AXElementPtr windowOf(const AXElement& a, WindowKind k, AXError* e) override { return count("windowOf", real_.windowOf(a, k, e)); }
    std::vector<AXElementPtr> children(const AXElement& el, AXError* e) override { return count("children", real_.children(el, e)); }

private:
    template <class T>
    T count(const QString& kind, T value) {
        ++calls[kind];
        return value;
    }
    Accessibility& real_;
};

void BM_SelectionReadBeforeTheBead(benchmark::State& state) {
    test::DesktopTarget target;
    if (!test::DesktopTarget::available()) {
        state.SkipWithError("needs the test desktop (scripts/desktop-session with --target)");
        return;
    }
    QtMainQueue queue;
    ScopedService<MainQueue> q(queue);
    QTemporaryDir home;
    Defaults defaults(home.filePath(QStringLiteral("defaults.json")));
    ScopedService<Defaults> d(defaults);
    X11Workspace workspace;
    AtspiAccessibility atspi;
    CountingAccessibility ax(atspi);
    QtPasteboard pasteboard;
    QtScreens screens;
    ClipboardManager clipboard(&pasteboard);
    ScopedService<Workspace> w(workspace);
    ScopedService<Accessibility> a(ax);
    ScopedService<Pasteboard> p(pasteboard);
    ScopedService<Screens> s(screens);
    ScopedService<ClipboardManager> c(clipboard);
    Display* display = XOpenDisplay(nullptr);
    if (!atspi.isConnected() || !display || !target.command("set line hello world") || !target.command("focus line")) {
        state.SkipWithError("the accessibility bus, the X server or the target did not answer");
        return;
    }
    AXElementPtr line;
    if (!test::waitUntil([&] {
            line = atspi.focusedElement();
            return line && atspi.attribute(*line, AXNames::value).toString() == QStringLiteral("hello world");
        })) {
        state.SkipWithError("the target's line is not in the accessibility tree");
        return;
    }
    const std::optional<QRectF> word = atspi.boundsForRange(*line, AXRange{0, 5});
    if (!word) {
        state.SkipWithError("no bounds for the word");
        return;
    }
    for (int i = 0; i < 2; ++i) {
        XTestFakeMotionEvent(display, -1, int(word->center().x()), int(word->center().y()), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XFlush(display);
    QuickActionSelectionReader reader([] {});
    std::optional<QuickActionSelection> got;
    test::waitUntil([&] {
        reader.readSelection(screens.mouseLocation(), false, true, [&](const std::optional<QuickActionSelection>& sel) { got = sel; });
        return got && got->text == QStringLiteral("hello");
    });
    if (!got) {
        state.SkipWithError("the double-clicked word was never read");
        return;
    }
    double readMs = 0, echoMs = 0, pointerMs = 0;
    int reads = 0, callsPerRead = 0;
    for (auto _ : state) {
        ax.calls.clear();
        QElapsedTimer t;
        t.start();
        reader.readSelection(screens.mouseLocation(), false, true, [&](const std::optional<QuickActionSelection>& sel) { got = sel; });
        readMs += t.nsecsElapsed() / 1e6;
        int n = 0;
        for (int v : ax.calls) n += v;
        callsPerRead = n;
        // One round trip, as a key's echo is read back: the field's value.
        t.restart();
        benchmark::DoNotOptimize(atspi.attribute(*line, AXNames::value));
        echoMs += t.nsecsElapsed() / 1e6;
        // What the reader asked before it read the focused field: the element under the pointer.
        t.restart();
        if (AXElementPtr app = atspi.applicationElement(target.pid())) {
            const QPointF mouse = screens.mouseLocation();
            const double maxY = screens.screens().front().frame.height();
            if (AXElementPtr hit = atspi.elementAtPoint(*app, QPointF(mouse.x(), maxY - mouse.y())))
                benchmark::DoNotOptimize(atspi.sameElement(*hit, *line));
        }
        pointerMs += t.nsecsElapsed() / 1e6;
        ++reads;
    }
    state.counters["read_ms"] = readMs / reads;
    state.counters["echo_ms"] = echoMs / reads;
    state.counters["calls"] = callsPerRead;
    state.counters["pointer_probe_ms"] = pointerMs / reads;
    state.counters["fixed_wait_ms"] = QuickActionsController::detectionDelay * 1000;
    // Mouse-up to bead over a key's echo: the fixed wait plus the read, over one round trip.
    state.counters["times_echo"] = (QuickActionsController::detectionDelay * 1000 + readMs / reads) / (echoMs / reads);
    QStringList kinds;
    for (auto it = ax.calls.begin(); it != ax.calls.end(); ++it) kinds << it.key() + QLatin1Char('=') + QString::number(it.value());
    state.SetLabel(kinds.join(QLatin1Char(' ')).toStdString());
    XCloseDisplay(display);
}
BENCHMARK(BM_SelectionReadBeforeTheBead)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
