#pragma once
// A tray host (trayer) at the top left for the length of a test: ended when it goes.
#include <QProcess>

namespace murmelo::test {

struct TrayHost {
    QProcess process;
    // Starts it; true once it runs.
    bool start() {
        process.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                                                 "120", "--height", "28", "--transparent", "false"});
        return process.waitForStarted(10000);
    }
    ~TrayHost() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(10000)) process.kill();
    }
};

}  // namespace murmelo::test
