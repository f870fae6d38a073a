#include "reply/ScreenContextProbe.h"

#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "sim/SimAccessibility.h"
#include "sim/SimDesktop.h"
#include "sim/SimWindowCapture.h"

#include <gtest/gtest.h>

using namespace murmelo;
namespace P = ScreenContextProbe;

namespace {

TEST(ScreenContextProbeSwitches, TheLevelIsADecimalNumberAndOnlyOneSwitchesRecognitionOn) {
    struct Row {
        std::optional<QString> level, ocr;
        int expectedLevel;
        bool expectedOCR;
    } rows[] = {
        {std::nullopt, std::nullopt, 0, false}, {QStringLiteral("abc"), QStringLiteral("true"), 0, false},
        {QStringLiteral("1"), QStringLiteral("1"), 1, true}, {QStringLiteral("+2"), QStringLiteral("01"), 2, false},
        {QStringLiteral("-3"), QStringLiteral(""), -3, false},
    };
    for (const Row& r : rows) {
        QProcessEnvironment e;
        if (r.level) e.insert(P::environmentKey, *r.level);
        if (r.ocr) e.insert(P::ocrEnvironmentKey, *r.ocr);
        EXPECT_EQ(P::level(e), r.expectedLevel) << r.level.value_or("(unset)").toStdString();
        EXPECT_EQ(P::ocrEnabled(e), r.expectedOCR) << r.ocr.value_or("(unset)").toStdString();
    }
}

TEST(ScreenContextProbeLines, OneLinePerApplicationInFixedColumns) {
    struct Row {
        P::Measure measure;
        QString line;
    } rows[] = {
        {{QStringLiteral("Mail"), 12, 4321, 87, 240, false},
         QStringLiteral("Mail                   выделение     12, окно    4321 симв.,    87 мс, узлов   240 — AX хватает")},
        {{QStringLiteral("?"), 0, 199, 1500, 6000, true},
         QStringLiteral("?                      выделение      0, окно     199 симв.,  1500 мс, узлов  6000 — нужен OCR"
                        " (упёрлось в потолок времени)")},
        {{QStringLiteral("Очень длинное имя приложения"), 0, 200, 3, 1, false},
         QStringLiteral("Очень длинное имя приложения выделение      0, окно     200 симв.,     3 мс, узлов     1 — AX хватает")},
    };
    for (const Row& r : rows) EXPECT_EQ(P::line(r.measure), r.line);
    EXPECT_EQ(P::excerpt(QStringLiteral("первая\nвторая")), QStringLiteral("первая ⏎ вторая"));
    EXPECT_EQ(P::excerpt(QString(200, QLatin1Char('a'))), QString(160, QLatin1Char('a')));
}

struct ScreenContextProbeRun : ::testing::Test {
    test::TestEnvironment env;
    sim::SimDesktop desktop;
    sim::SimAccessibility ax{desktop};
    sim::SimWindowCapture capture;
    ScopedService<Workspace> workspaceScope{static_cast<Workspace&>(desktop)};
    ScopedService<Accessibility> axScope{static_cast<Accessibility&>(ax)};
    ScopedService<WindowCapture> captureScope{static_cast<WindowCapture&>(capture)};
    QStringList printed;

    void show(const QString& id, const QString& name, const QString& windowText) {
        desktop.addApp(id, name);
        auto window = std::make_shared<sim::SimField>();
        window->role = QStringLiteral("AXWindow");
        auto body = std::make_shared<sim::SimField>();
        body->role = QStringLiteral("AXStaticText");
        body->value = windowText;
        window->children = {body};
        desktop.app(id)->focusedWindow = window;
    }
    void run() {
        printed.clear();
        P::run([this](const QString& line) { printed << line; });
    }
};

TEST_F(ScreenContextProbeRun, ReportsEveryApplicationByNameWithExcerptsAndRecognitionWhereAsked) {
    show(QStringLiteral("org.example.terminal"), QStringLiteral("Terminal"), QStringLiteral("$ ls"));
    show(QStringLiteral("org.example.mail"), QStringLiteral("Mail"), QStringLiteral("Письмо\n") + QString(300, QLatin1Char('x')));
    capture.permission = false;
    test::ScopedEnv level{"MURMELO_SCREEN_CONTEXT_PROBE", QByteArray("2")};
    test::ScopedEnv ocr{"MURMELO_OCR_PROBE", QByteArray("1")};
    run();
    const QStringList expected = {
        QStringLiteral("Замер выхлопа Accessibility по 2 приложениям"),
        QStringLiteral("AX trusted: true"),
        QString(72, QLatin1Char('-')),
        P::line({QStringLiteral("Mail"), 0, 307, 0, 2, false}),
        QStringLiteral("    ↳ Письмо ⏎ ") + QString(153, QLatin1Char('x')),
        P::line({QStringLiteral("Terminal"), 0, 4, 0, 2, false}),
        QStringLiteral("    ↳ $ ls"),
        QStringLiteral("    ↳ OCR: нет разрешения «Запись экрана»"),
    };
    EXPECT_EQ(printed.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());

    // Level 1 without trust: the warning, and no excerpts.
    ax.trusted = false;
    qputenv("MURMELO_SCREEN_CONTEXT_PROBE", "1");
    qputenv("MURMELO_OCR_PROBE", "true");
    run();
    ASSERT_GE(printed.size(), 2);
    EXPECT_EQ(printed[1], QStringLiteral("AX trusted: false  ← НУЛИ НИЖЕ НИЧЕГО НЕ ЗНАЧАТ, запускай бинарь из бандла, "
                                         "которому выдано разрешение"));
    EXPECT_EQ(printed.filter(QStringLiteral("↳")), QStringList());
}

}  // namespace
