#include "reply/ScreenContextProbe.h"

#include "base/Graphemes.h"
#include "platform/Accessibility.h"
#include "platform/MainQueue.h"
#include "platform/Workspace.h"
#include "reply/AXTextHarvester.h"
#include "reply/WindowOCR.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace murmelo::ScreenContextProbe {
namespace {

const QString INDENT = QStringLiteral("    ↳ ");

// What one recognition handed back, shared with the thread it answers on.
struct Recognition {
    std::mutex lock;
    QSemaphore done;
    QString summary = QStringLiteral("OCR: не ответил");
    std::optional<QString> text;
};

void probeOCR(qint64 pid, int level, const std::function<void(const QString&)>& print) {
    if (!WindowOCR::hasPermission()) return print(INDENT + QStringLiteral("OCR: нет разрешения «Запись экрана»"));
    QElapsedTimer elapsed;
    elapsed.start();
    auto recognition = std::make_shared<Recognition>();
    WindowOCR::recognizeText(qint32(pid), std::nullopt,
                             [recognition, elapsed](std::optional<QString> text, std::optional<WindowOCR::Failure> failure) {
                                 {
                                     std::lock_guard<std::mutex> hold(recognition->lock);
                                     if (text) {
                                         const int length = graphemeCount(*text);
                                         recognition->text = text;
                                         recognition->summary =
                                             QStringLiteral("OCR: ") + QString::number(length) + QStringLiteral(" симв., ") +
                                             QString::number(elapsed.elapsed()) + QStringLiteral(" мс — ") +
                                             (length < 40 ? QStringLiteral("мало") : QStringLiteral("хватает"));
                                     } else {
                                         recognition->summary =
                                             QStringLiteral("OCR: ") + (failure ? failure->description() : QString());
                                     }
                                 }
                                 recognition->done.release();
                             });
    // Whatever answers on the main thread needs the event loop turning while we wait.
    while (!recognition->done.tryAcquire(1, 50)) {
        if (elapsed.elapsed() > qint64(ocrWaitSeconds * 1000)) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::lock_guard<std::mutex> hold(recognition->lock);
    print(INDENT + recognition->summary);
    if (level >= 2 && recognition->text && !recognition->text->isEmpty())
        print(QString(7, QLatin1Char(' ')) + excerpt(*recognition->text));
}

}  // namespace

int level(const QProcessEnvironment& environment) {
    bool ok = false;
    const int value = environment.value(environmentKey).toInt(&ok, 10);
    return ok ? value : 0;
}
int level() { return level(QProcessEnvironment::systemEnvironment()); }

bool ocrEnabled(const QProcessEnvironment& environment) { return environment.value(ocrEnvironmentKey) == QLatin1String("1"); }
bool ocrEnabled() { return ocrEnabled(QProcessEnvironment::systemEnvironment()); }

QString line(const Measure& m) {
    auto number = [](qint64 n, int width) { return QString::number(n).rightJustified(width, QLatin1Char(' ')); };
    return m.name.leftJustified(22, QLatin1Char(' ')) + QStringLiteral(" выделение ") + number(m.selectionLength, 6) +
           QStringLiteral(", окно ") + number(m.windowLength, 7) + QStringLiteral(" симв., ") + number(m.milliseconds, 5) +
           QStringLiteral(" мс, узлов ") + number(m.nodes, 5) + QStringLiteral(" — ") +
           (m.windowLength >= enoughWindowText ? QStringLiteral("AX хватает") : QStringLiteral("нужен OCR")) +
           (m.hitDeadline ? QStringLiteral(" (упёрлось в потолок времени)") : QString());
}

QString excerpt(const QString& text) {
    return firstGraphemes(text, excerptLength).replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
}

void run(const std::function<void(const QString&)>& print) {
    const int depth = level();
    const bool ocr = ocrEnabled();
    std::vector<AppIdentity> apps;
    for (const AppIdentity& app : Workspace::shared().runningApplications())
        if (app.pid != QCoreApplication::applicationPid() && Workspace::shared().isRunning(app)) apps.push_back(app);
    std::stable_sort(apps.begin(), apps.end(),
                     [](const AppIdentity& a, const AppIdentity& b) { return a.localizedName < b.localizedName; });

    print(QStringLiteral("Замер выхлопа Accessibility по ") + QString::number(apps.size()) + QStringLiteral(" приложениям"));
    const bool trusted = Accessibility::shared().isProcessTrusted();
    print(QStringLiteral("AX trusted: ") + (trusted ? QStringLiteral("true") : QStringLiteral("false")) +
          (trusted ? QString()
                   : QStringLiteral("  ← НУЛИ НИЖЕ НИЧЕГО НЕ ЗНАЧАТ, запускай бинарь из бандла, которому выдано разрешение")));
    print(QString(72, QLatin1Char('-')));

    for (const AppIdentity& app : apps) {
        Measure m;
        m.name = app.localizedName.isEmpty() ? QStringLiteral("?") : app.localizedName;
        const double began = Clock::shared().uptime();
        const std::optional<QString> selection = AXTextHarvester::selectedText(app.pid);
        const AXTextHarvester::Harvest walk = AXTextHarvester::harvestWindow(app.pid, AXTextHarvester::timeBudget);
        m.milliseconds = qint64((Clock::shared().uptime() - began) * 1000.0);
        m.selectionLength = selection ? graphemeCount(*selection) : 0;
        m.windowLength = walk.text ? graphemeCount(*walk.text) : 0;
        m.nodes = walk.nodes;
        m.hitDeadline = walk.hitDeadline;
        print(line(m));
        if (depth >= 2 && walk.text && !walk.text->isEmpty()) print(INDENT + excerpt(*walk.text));
        if (ocr && m.windowLength < enoughWindowText) probeOCR(app.pid, depth, print);
    }
}

void run() {
    run([](const QString& text) {
        const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    });
}

}  // namespace murmelo::ScreenContextProbe
