#include "DesktopHarness.h"
#include "base/Localization.h"

#include <QApplication>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>

namespace {
// A sanitizer finding of a program a test started fails that test, whether or not the test
// looks at the program's exit. The test is still the current one at its end, so the failure
// is its own.
class ProgramFindings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { seen_ = murmelo::test::programFindings().keys(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const QMap<QString, QString> now = murmelo::test::programFindings();
        for (auto it = now.begin(); it != now.end(); ++it)
            if (!seen_.contains(it.key()))
                ADD_FAILURE() << "a program this test started reported a sanitizer finding (" << it.key().toStdString()
                              << "):\n" << it.value().toStdString();
    }
    QStringList seen_;
};
}  // namespace

// Every test process gets an offscreen GUI application so that widgets and painting work
// without a screen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Interface texts in Russian, whatever the machine's own language.
    murmelo::Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramFindings);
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
