// A window of settings controls for the real-desktop tests that read it from outside, as a
// screen reader does: a switch that is on and a search field with text. Prints "ready" once
// shown and runs until it is ended.
#include "settings/controls/PrefsInputControls.h"
#include "ui/SmallControls.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

using namespace murmelo;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("controls"));
    auto* column = new QVBoxLayout(&window);
    auto* sw = new Sw(true, Water{false, true});
    sw->setAccessibleName(QStringLiteral("Звуки диктовки"));
    column->addWidget(sw);
    column->addWidget(new PrefsSearchField(QStringLiteral("слово"), QStringLiteral("Поиск"), Water{false, true}, {}));
    window.resize(300, 100);
    window.show();
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
