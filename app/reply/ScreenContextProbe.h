#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <functional>

namespace murmelo {

// A diagnostic run from a terminal: for every application with a window on the desktop, how
// much text the accessibility reads of the context ladder get and how long they take, and
// optionally what a window capture with recognition gets. Main thread, before the normal
// start; it blocks until done.
namespace ScreenContextProbe {

inline const QString environmentKey = QStringLiteral("MURMELO_SCREEN_CONTEXT_PROBE");
inline const QString ocrEnvironmentKey = QStringLiteral("MURMELO_OCR_PROBE");
// Window text shorter than this would need a capture.
inline constexpr int enoughWindowText = 200;
inline constexpr int excerptLength = 160;
// How long one recognition may take before it is reported as unanswered.
inline constexpr double ocrWaitSeconds = 20.0;

// The variable as a decimal integer with an optional sign; 0 when absent or not a number.
int level(const QProcessEnvironment& environment);
int level();
// Only "1" switches recognition on.
bool ocrEnabled(const QProcessEnvironment& environment);
bool ocrEnabled();

// One application's measurement and its report line.
struct Measure {
    QString name;
    int selectionLength = 0;
    int windowLength = 0;
    qint64 milliseconds = 0;
    int nodes = 0;
    bool hitDeadline = false;
};
QString line(const Measure& measure);
// The start of a text for the report, its line feeds shown as " ⏎ ".
QString excerpt(const QString& text);

// Each report line goes to print without its line feed.
void run(const std::function<void(const QString&)>& print);
// To standard output.
void run();

}  // namespace ScreenContextProbe
}  // namespace murmelo
