#include "base/Localization.h"

#include <QApplication>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>

// Every test process gets an offscreen GUI application so that widgets and painting work
// without a screen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Interface texts in Russian, whatever the machine's own language.
    murmelo::Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    ::testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // The application object waits for the global pool without a bound as it goes: work a
    // test left there that never ends would hang the program after its last test. Said and
    // failed here instead.
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool->waitForDone(60000)) {
        std::fprintf(stderr, "%d task(s) of the global thread pool still run 60 s after the last test\n",
                     pool->activeThreadCount());
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status != 0 ? status : 1);
    }
    return status;
}
