// A first run of the real program as a new user meets it on a laptop with no network: the
// model's download fails (the mirror is a port nobody serves), the user walks the
// introduction, tries again, ends it without the model, and goes on typing in their
// application. Then: the dictation key chosen, the other key of the pair starts nothing, also
// when it was chosen in the settings window of the running program.
#include "AtspiReader.h"
#include "DesktopHarness.h"
#include "PersonKeyboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

// Last: Xlib's macros would break the headers above.
#include "X11Windows.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;

namespace {

constexpr unsigned kRightCtrl = 105, kLeftCtrl = 37;




// The viewable top-level windows of the screen.
std::set<Window> viewableWindows(Display* d) {
    std::set<Window> out;
    Window rootRet, parent;
    Window* kids = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &rootRet, &parent, &kids, &count) && kids)
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable) out.insert(kids[i]);
        }
    if (kids) XFree(kids);
    return out;
}

// One key pressed and let go, held as a person holds it.
void tapKey(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, 60);
    XSync(d, False);
}

Window activeWindow(Display* d) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
}

// Where teal text is drawn lowest inside the rectangle: the centre of its pixels, or none.
// Antialiased small text is lighter than its colour: any pixel clearly more green and blue
// than red counts.
std::optional<QPoint> lowestTealTextIn(const QImage& shot, const QRect& area) {
    const auto near = [](QRgb p) { return qRed(p) < 150 && qGreen(p) > qRed(p) + 35 && qBlue(p) > qRed(p) + 35; };
    for (int y = area.bottom(); y >= area.top(); --y) {
        int count = 0, sumX = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(shot.pixel(x, y))) ++count, sumX += x;
        if (count >= 3) return QPoint(sumX / count, y - 4);
    }
    return std::nullopt;
}

class FirstRunOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
    }
    QImage shot() { return test::screenImage(d, window.x, window.y, 1040, 720); }
    // Presses the footer's primary button and waits until the headline area is drawn anew.
    bool next() {
        const QImage before = shot();
        test::clickAt(d, window.x + 913, window.y + 672);
        return test::waitUntil(
            [&] {
                const QImage now = shot();
                int changed = 0;
                for (int y = 100; y < 320; ++y)
                    for (int x = 50; x < 990; ++x) {
                        const QRgb a = now.pixel(x, y), b = before.pixel(x, y);
                        if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 150)
                            ++changed;
                    }
                return changed > 400;
            },
            20);
    }

    Display* d = nullptr;
    XWindowAttributes window{};
    test::DesktopTarget target;
};

TEST_F(FirstRunOnDesktop, WithTheDownloadFailingTheUserLeavesTheIntroductionAndTheKeyThrowsNoWindowOverTheirWork) {
    const char* fresh = R"({"onboarding.firstRun.completed.v1": false, "onboarding.firstRun.shown.v1": false})";
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(fresh, test::DesktopProgram::Model::none)) << program.log().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return test::onboardingWindow(d, &window) != 0; }, 60)) << program.log().toStdString();
    // The failure is logged in our words, never the network library's.
    ASSERT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("модель: не удалось скачать q5 (попытка 1)")); }, 60))
        << program.log().toStdString();
    EXPECT_TRUE(program.log().contains(QStringLiteral("(попытка 1): сервер моделей не отвечает")));

    for (const char* page : {"command", "selection", "permissions", "ready"})
        ASSERT_TRUE(next()) << "no " << page << " page\n" << program.log().toStdString();
    const QString screens = QCoreApplication::applicationDirPath() + QStringLiteral("/onboarding-screens");
    QDir().mkpath(screens);
    shot().save(screens + QStringLiteral("/ready-download-failed.png"));

    // "Повторить" tries again, and the attempt and its outcome are logged.
    test::clickAt(d, window.x + 913, window.y + 672);
    EXPECT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("модель: не удалось скачать q5 (попытка 2)")); }, 30))
        << program.log().toStdString();
    EXPECT_TRUE(program.log().contains(QStringLiteral("модель: повторная попытка скачать")));

    // "Закончить без модели", the lowest teal line of the page, ends the introduction.
    // It sits under the option cards, once the failure is drawn again.
    std::optional<QPoint> later;
    ASSERT_TRUE(test::waitUntil([&] { return (later = lowestTealTextIn(shot(), QRect(60, 100, 500, 530))) && later->y() > 560; }, 20))
        << "no link under the options";
    shot().save(screens + QStringLiteral("/ready-download-failed-again.png"));
    test::clickAt(d, window.x + later->x(), window.y + later->y());
    EXPECT_TRUE(test::waitUntil([&] { return test::onboardingWindow(d, nullptr) == 0; }, 20))
        << "clicked at " << later->x() << "," << later->y() << "\n" << program.log().right(3000).toStdString();
    EXPECT_TRUE(program.log().contains(QStringLiteral("онбординг: завершён без голосовой модели")));
    // The status menu does not claim the model.
    EXPECT_FALSE(program.log().contains(QStringLiteral("заглушка")));
    // What drew the introduction is given back some seconds after it closed; what follows
    // runs on pages that come back as they are used.
    EXPECT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("память: после закрытия окна отдано")); }, 30))
        << program.log().right(3000).toStdString();

    // The user goes back to their work; the dictation key, pressed and let go as a person
    // does, brings no window of ours over it and takes nothing typed after it.
    ASSERT_TRUE(target.command(QStringLiteral("focus text")));
    ASSERT_TRUE(target.command(QStringLiteral("clear")));
    const Window work = activeWindow(d);
    test::PersonKeyboard person;
    ASSERT_TRUE(person.isOpen());
    person.beginTake(1);
    for (int press = 0; press < 2; ++press) person.tap(kRightCtrl);
    EXPECT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("голосовой модели нет — показываю это в панели")); }, 20))
        << program.log().toStdString();
    EXPECT_EQ(program.log().count(QStringLiteral("голосовой модели нет — показываю это в панели")), 1);
    QList<test::PersonStep> word;
    for (QChar c : QStringLiteral("ok")) word << test::PersonStep{test::PersonStep::Kind::key, *person.keyFor(c, 0)};
    person.perform(word);
    EXPECT_TRUE(test::waitUntil([&] { return target.text() == QStringLiteral("ok"); }, 20)) << target.text().toStdString();
    EXPECT_EQ(test::onboardingWindow(d, nullptr), Window(0));
    EXPECT_EQ(activeWindow(d), work);
    EXPECT_FALSE(program.log().contains(QStringLiteral("=== старт записи ===")));
    if (HasFailure()) program.keepHome();
}

// The welcome scene at the end of a real first run (forced on here, as the experiment's
// switch sends half of the first runs to it): the model arrives while the user is on the
// ready page, "Повторить" finds it, "Начать" plays the scene, and the introduction ends.
TEST_F(FirstRunOnDesktop, TheWelcomeSceneEndsARealFirstRunOnceTheModelCame) {
    const char* fresh = R"({"onboarding.firstRun.completed.v1": false, "onboarding.firstRun.shown.v1": false,
                           "onboarding.magicAll.enabled.v1": true, "onboarding.magicAB.enabled.v1": false})";
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(fresh, test::DesktopProgram::Model::none)) << program.log().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return test::onboardingWindow(d, &window) != 0; }, 60)) << program.log().toStdString();
    for (const char* page : {"command", "selection", "permissions", "ready"})
        ASSERT_TRUE(next()) << "no " << page << " page\n" << program.log().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("модель: не удалось скачать q5")); }, 30));
    const QString screens = QCoreApplication::applicationDirPath() + QStringLiteral("/onboarding-screens");
    test::putRecognitionModel(program.home());
    ASSERT_TRUE(next()) << "the retry found no model\n" << program.log().toStdString();
    // "Начать": the introduction's window goes, the scene plays over the whole screen, and the
    // flow ends when it is over.
    test::clickAt(d, window.x + 913, window.y + 672);
    // With a compositor the scene fills the screen and waits for the user's Space; without
    // one it cannot be drawn translucent and the flow ends at once.
    const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    const auto sceneShown = [&] {
        Window rootRet, parent;
        Window* kids = nullptr;
        unsigned int count = 0;
        bool found = false;
        if (XQueryTree(d, DefaultRootWindow(d), &rootRet, &parent, &kids, &count) && kids)
            for (unsigned int i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                found = XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && a.width == screenW &&
                        a.height == screenH;
            }
        if (kids) XFree(kids);
        return found;
    };
    const bool played =
        test::waitUntil([&] { return sceneShown() || program.log().contains(QStringLiteral("онбординг: пройден")); }, 30) &&
        sceneShown();
    if (played) {
        // The scene's first frame over the screen's middle, for the picture.
        test::waitUntil([&] { return test::screenImage(d, screenW / 2, screenH / 2, 1, 1).pixel(0, 0) != qRgb(0, 0, 0); }, 20);
        test::screenImage(d, 0, 0, screenW, screenH).save(screens + QStringLiteral("/welcome-scene.png"));
        test::PersonKeyboard person;
        person.beginTake(3);
        person.tap(65);  // Space
    }
    EXPECT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("онбординг: пройден")); }, 120))
        << program.log().right(3000).toStdString();
    EXPECT_EQ(test::onboardingWindow(d, nullptr), Window(0));
    EXPECT_TRUE(program.running());
    // Without a graphics processor the scene is drawn as the drop is, by the processor's raster
    // painter: OpenGL's software renderer (its compiler alone some hundred megabytes, kept
    // until a restart) never entered the program.
    if (played && QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty()) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.pid()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char* library : {"libLLVM", "_dri.so", "libgallium"}) EXPECT_FALSE(mapped.contains(library)) << library;
    }
    ASSERT_TRUE(program.end());
    QFile stored(program.home() + QStringLiteral("/config/Murmelo/defaults.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray settings = stored.readAll();
    // The experiment wrote down what the user got.
    EXPECT_TRUE(settings.contains(R"(\"delivery\":\"all\")")) << settings.constData();
    // Played to its end under a compositor; without one the plain ending, noted as such.
    EXPECT_TRUE(settings.contains(played ? R"(\"outcome\":\"magicCompleted\")" : R"(\"outcome\":\"renderFailed\")"))
        << settings.constData();
    if (HasFailure()) program.keepHome();
}

// The dictation key is left Ctrl: the right one is the application's again.
TEST_F(FirstRunOnDesktop, WithLeftCtrlChosenHoldingRightCtrlStartsNothing) {
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(R"({"murmelo.hotkeyCode": 55})")) << program.log().toStdString();
    ASSERT_TRUE(target.command(QStringLiteral("focus text")));
    test::PersonKeyboard person;
    ASSERT_TRUE(person.isOpen());
    person.beginTake(2);
    person.tap(kRightCtrl);
    person.tap(kRightCtrl);
    // The left key starts a dictation: once its line is there, the right one's would be too.
    person.tap(kLeftCtrl);
    EXPECT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("=== старт записи ===")); }, 30))
        << program.log().toStdString();
    EXPECT_EQ(program.log().count(QStringLiteral("=== старт записи ===")), 1) << program.log().toStdString();
    if (HasFailure()) program.keepHome();
}

// The dictation key changed in the settings window while the program runs, with the meeting
// double press on: from then on only the new key acts. Right Ctrl held, tapped twice (a
// meeting's double press) and held again starts nothing; left Ctrl starts one dictation.
TEST_F(FirstRunOnDesktop, LeftCtrlChosenInTheOpenSettingsWindowLeavesRightCtrlToTheApplication) {
    // The window is driven as a screen reader drives it: by its controls' actions.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(R"({"meetingHotkey": true})")) << program.log().toStdString();
    // A second start shows the settings of the running program and ends.
    QProcess second;
    second.setProcessEnvironment(test::programEnvironment(program.home()));
    second.start(QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo"), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    test::AtspiReader reader;
    const QString face = QStringLiteral("Изменить клавишу: Голос в текст");
    std::vector<test::Heard> tree;
    ASSERT_TRUE(test::waitUntil([&] {
        return reader.attach(program.pid()) && test::find(tree = reader.walk(), {}, face);
    }, 60)) << program.log().toStdString();
    // The face opens the key popover, a pop-up window that starts on the key in force; the
    // keyboard walks it (right Ctrl, right Alt, right Shift, left Ctrl) and Space picks.
    const std::set<Window> shown = viewableWindows(d);
    ASSERT_TRUE(reader.act({}, face, QStringLiteral("Press")));
    ASSERT_TRUE(test::waitUntil([&] {
        const std::set<Window> now = viewableWindows(d);
        return std::any_of(now.begin(), now.end(), [&](Window w) { return !shown.count(w); });
    }, 30)) << "no popover";
    for (int i = 0; i < 3; ++i) tapKey(d, XK_Tab);
    tapKey(d, XK_space);
    ASSERT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("горячая клавиша → левый Ctrl")); }, 30))
        << program.log().toStdString();

    ASSERT_TRUE(target.command(QStringLiteral("focus text")));
    test::PersonKeyboard person;
    ASSERT_TRUE(person.isOpen());
    person.beginTake(3);
    const qsizetype before = program.log().size();
    person.tap(kRightCtrl);
    person.tap(kRightCtrl);
    person.tap(kRightCtrl);
    // The left key starts a dictation: once its line is there, the right one's would be too.
    person.tap(kLeftCtrl);
    EXPECT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("=== старт записи ===")); }, 30))
        << program.log().toStdString();
    EXPECT_EQ(program.log().count(QStringLiteral("=== старт записи ===")), 1) << program.log().toStdString();
    const QString after = program.log().mid(before);
    EXPECT_FALSE(after.contains(QStringLiteral("встреч"))) << after.toStdString();
    if (HasFailure()) program.keepHome();
}

}  // namespace
