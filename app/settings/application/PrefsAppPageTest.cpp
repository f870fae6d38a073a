#include "settings/application/PrefsAppPage.h"
#include "settings/appearance/PrefsAppearancePage.h"

#include "DesktopHarness.h"
#include "LogindMock.h"
#include "TestEnvironment.h"
#include "base/AppLanguage.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "keepawake/StayAwake.h"
#include "linux/LinuxPower.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/window/PrefsOwners.h"
#include "settings/window/PrefsOwnersTestSupport.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/window/PrefsWindow.h"
#include "ui/AlertPresenter.h"
#include "ui/AlertsTestSupport.h"

#include <QAction>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using test::AnsweringAlerts;

// The page over the given owners, on the given test base.
template <class Owners, class Base = ::testing::Test>
struct AppPageFixtureOf : Base {
    ~AppPageFixtureOf() override {
        page.reset();
        if (ctl && ctl->window()) ctl->window()->hide();
    }
    PrefsWindow& controller() {
        if (!ctl) {
            ctl = std::make_unique<PrefsWindow>(owners);
            ctl->refresh();
        }
        return *ctl;
    }
    PrefsState& st() { return controller().state(); }
    PrefsAppPage& app() {
        if (!page) {
            page = std::make_unique<PrefsAppPage>(st(), controller(), showLimits, w);
            page->resize(780, 1200);
        }
        return *page;
    }
    PrefsStayAwakeCard& card() { return *app().stayAwakeCard(); }
    QStringList pillTitles() {
        QStringList out;
        for (PrefsPill* p : card().pills()) out << p->text();
        return out;
    }
    int logCount(const QString& line) { return env.logText().count(line); }

    test::TestEnvironment env;
    Owners owners;
    AnsweringAlerts alerts;
    ScopedService<AlertPresenter> alertsScope{alerts};
    std::unique_ptr<PrefsWindow> ctl;
    Water w{false, true};
    bool showLimits = false;
    std::unique_ptr<PrefsAppPage> page;
};

using AppPageFixture = AppPageFixtureOf<test::FakeOwners>;

}  // namespace

// The texts were loaded in Russian at start. The note stays while the stored choice would
// load other texts, a refresh included, and goes when the loaded language is picked back.
TEST_F(AppPageFixture, TheRestartNoteFollowsTheStoredLanguageAgainstTheLoadedOne) {
    ASSERT_EQ(Localization::language(), QStringLiteral("ru"));
    app();
    EXPECT_FALSE(app().restartNoteShown());

    controller().pickAppLanguage(QStringLiteral("en"));
    EXPECT_EQ(AppLanguage::current(), QStringLiteral("en"));
    EXPECT_EQ(st().appLanguage(), QStringLiteral("en"));
    EXPECT_EQ(app().languagePicker()->currentTitle(), QStringLiteral("English"));
    EXPECT_TRUE(app().restartNoteShown());
    EXPECT_EQ(app().restartNote()->text(), QStringLiteral("Новый язык появится после перезапуска Ondrix."));
    EXPECT_EQ(logCount(QStringLiteral("язык интерфейса: en, нужен перезапуск")), 1);

    controller().refresh();  // the window shown again
    EXPECT_TRUE(app().restartNoteShown());

    // The language in effect again: nothing changes, nothing is logged.
    controller().pickAppLanguage(QStringLiteral("en"));
    EXPECT_EQ(logCount(QStringLiteral("язык интерфейса:")), 1);

    // The system's language here is Russian: the texts loaded now are the ones it would load.
    controller().pickAppLanguage(QStringLiteral("system"));
    EXPECT_EQ(AppLanguage::current(), QStringLiteral("system"));
    EXPECT_EQ(logCount(QStringLiteral("язык интерфейса: как в системе, нужен перезапуск")), 1);
    EXPECT_FALSE(app().restartNoteShown());
    controller().pickAppLanguage(QStringLiteral("en"));
    controller().pickAppLanguage(QStringLiteral("ru"));
    EXPECT_FALSE(app().restartNoteShown());
    controller().refresh();
    EXPECT_FALSE(st().appLanguageRestartNeeded());
}

TEST_F(AppPageFixture, UnshippedLanguagesAreListedGreyedAndCannotBePicked) {
    const QList<PrefsOption<QString>> options = PrefsAppPage::languageOptions();
    ASSERT_EQ(options.size(), AppLanguage::choices().size());
    EXPECT_EQ(options[0].value, QStringLiteral("system"));
    int unshipped = 0;
    for (const auto& o : options) {
        const bool shipped = Localization::shipped().contains(o.value) || o.value == QLatin1String("system");
        EXPECT_EQ(o.enabled, shipped) << o.value.toStdString();
        EXPECT_EQ(o.id.endsWith(QStringLiteral(" · готовится")), !shipped) << o.id.toStdString();
        if (shipped) continue;
        ++unshipped;
        controller().pickAppLanguage(o.value);
        EXPECT_EQ(AppLanguage::current(), QStringLiteral("system"));
    }
    EXPECT_GT(unshipped, 0);
    EXPECT_FALSE(env.logContains(QStringLiteral("язык интерфейса:")));
    EXPECT_FALSE(st().appLanguageRestartNeeded());
}

TEST_F(AppPageFixture, DiagnosticsSwitchesWriteTheDefaultsAndShowWhatIsReadBack) {
    app().logSwitch()->click();
    EXPECT_TRUE(Log::userTextEnabled());
    EXPECT_TRUE(app().logSwitch()->on());
    app().logSwitch()->click();
    EXPECT_FALSE(env.defaults().boolValue(QString::fromLatin1(Log::userTextKey)));
    EXPECT_FALSE(app().logSwitch()->on());
    EXPECT_EQ(logCount(QStringLiteral("лог: распознанный текст ПИШЕТСЯ (включено человеком в настройках)")), 1);
    EXPECT_EQ(logCount(QStringLiteral("лог: распознанный текст больше не пишется — только размер")), 1);

    // A main-line build: no build panel row.
    EXPECT_EQ(app().buildPanelSwitch(), nullptr);
    app().revealPill()->click();
    EXPECT_EQ(owners.writes, QStringList{"revealLog"});

    // A refused login item leaves the switch showing the real state.
    owners.autostartRefused = true;
    app().autostartSwitch()->click();
    EXPECT_FALSE(app().autostartSwitch()->on());
    owners.autostartRefused = false;
    app().autostartSwitch()->click();
    EXPECT_TRUE(app().autostartSwitch()->on());
}

TEST_F(AppPageFixture, AWorkBuildCanSwitchItsPanel) {
    owners.workBuild = QStringLiteral("feature/x · abc123");
    controller().refresh();
    ASSERT_TRUE(app().buildPanelSwitch());
    EXPECT_TRUE(app().buildPanelSwitch()->on());  // shown until switched off
    QStringList texts;
    for (const QLabel* l : app().findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Текущая рабочая сборка: feature/x · abc123")));
    owners.writes.clear();
    app().buildPanelSwitch()->click();
    EXPECT_FALSE(env.defaults().boolValue(QStringLiteral("buildPanelShown")));
    EXPECT_FALSE(app().buildPanelSwitch()->on());
    EXPECT_EQ(owners.writes, QStringList{"buildPanel refreshed"});
    EXPECT_TRUE(env.logContains(QStringLiteral("плашка сборки: выкл")));
}

// The switch over each answer of the service; arming is pending until the fake answers.
TEST_F(AppPageFixture, TheKeepAwakeSwitchOverEachArmResult) {
    using R = StayAwake::ArmResult;
    struct Case {
        const char* name;
        R result;
        bool on, alert;
        QStringList writes;
    } const cases[] = {
        {"failed", R::failed(QStringLiteral("logind отказал")), false, true, {"stayAwake=1", "arm", "stayAwake=0", "idleAssertion=0"}},
        {"declined", R::declined(), false, false, {"stayAwake=1", "arm", "stayAwake=0", "idleAssertion=0"}},
        {"armed", R::armed(0), true, false, {"stayAwake=1", "arm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owners.awake.enabled = false;
        owners.awake.statusText = QStringLiteral("берёт блокировку");
        controller().refreshStayAwake();
        owners.writes.clear();
        alerts.shown.clear();
        // Closed section, ordinary state: the status waits.
        EXPECT_FALSE(card().statusShown());

        card().mainSwitch()->click();
        ASSERT_TRUE(owners.pendingArm);
        // While arming: the switch shows on, dimmed and closed to input; the status shows.
        EXPECT_TRUE(card().mainSwitch()->on());
        EXPECT_FALSE(card().mainSwitch()->isEnabled());
        EXPECT_TRUE(card().statusShown());
        card().limitsHeader()->click();
        ASSERT_TRUE(card().holdPicker());
        EXPECT_FALSE(card().holdPicker()->face()->isEnabled());
        EXPECT_FALSE(card().floorPicker()->face()->isEnabled());
        card().limitsHeader()->click();

        owners.answerArm(c.result);
        EXPECT_EQ(card().mainSwitch()->on(), c.on);
        EXPECT_TRUE(card().mainSwitch()->isEnabled());
        EXPECT_EQ(owners.writes, c.writes);
        ASSERT_EQ(alerts.shown.size(), c.alert ? 1 : 0);
        if (c.alert) {
            EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Не удалось запретить сон"));
            EXPECT_EQ(alerts.shown[0].informative, QStringLiteral("logind отказал"));
        }
    }
    EXPECT_EQ(logCount(QStringLiteral("stay-awake: галка вкл")), 3);
}

TEST_F(AppPageFixture, SwitchingOffReleasesAndLooksAgainSixSecondsLater) {
    owners.awake.enabled = true;
    owners.armed = true;
    card().mainSwitch()->click();
    EXPECT_EQ(owners.writes, (QStringList{"stayAwake=0", "release"}));
    EXPECT_FALSE(card().mainSwitch()->on());
    EXPECT_TRUE(env.logContains(QStringLiteral("stay-awake: галка выкл")));
    owners.awake.statusText = QStringLiteral("сон разрешён");
    env.advance(5.9);
    EXPECT_NE(st().stayAwakeStatus(), QStringLiteral("сон разрешён"));
    env.advance(0.1);
    EXPECT_EQ(st().stayAwakeStatus(), QStringLiteral("сон разрешён"));
}

TEST_F(AppPageFixture, ANewLimitReArmsOnlyAHeldLock) {
    struct Case {
        bool enabled, armed;
        QStringList writes;
    } const cases[] = {
        {true, true, {"release", "arm"}},
        {true, false, {}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        owners.awake.enabled = c.enabled;
        owners.armed = c.armed;
        owners.writes.clear();
        controller().pickStayAwakeHold(4);
        EXPECT_EQ(owners.writes, c.writes);
        if (owners.pendingArm) owners.answerArm(StayAwake::ArmResult::armed(0));
    }
    EXPECT_EQ(st().stayAwakeHours(), 4);
    EXPECT_EQ(logCount(QStringLiteral("stay-awake: срок 4 ч")), 3);
    controller().pickStayAwakeHold(0);
    EXPECT_TRUE(env.logContains(QStringLiteral("stay-awake: срок без ограничения")));
    owners.armed = true;
    owners.awake.enabled = true;
    owners.writes.clear();
    controller().pickStayAwakeFloor(30);
    EXPECT_EQ(owners.writes, (QStringList{"release", "arm"}));
    EXPECT_EQ(st().stayAwakeFloor(), 30);
    EXPECT_TRUE(env.logContains(QStringLiteral("stay-awake: пол батареи 30%")));
}

TEST_F(AppPageFixture, ALockLeftBehindOffersKeepAndRelease) {
    owners.awake = {false, QStringLiteral("сон запрещён не нами"), 8, 20, true};
    owners.check = {true, false, true};
    controller().refreshStayAwake();
    // Closed section: the status still shows for a lock left behind.
    EXPECT_TRUE(card().statusShown());
    EXPECT_TRUE(pillTitles().isEmpty());
    card().limitsHeader()->click();
    EXPECT_EQ(card().limitsChevron(), QStringLiteral("chevron.down"));
    EXPECT_EQ(pillTitles(), (QStringList{"Проверить сейчас", "Держать дальше", "Снять запрет"}));

    card().pills()[0]->click();
    EXPECT_TRUE(env.logContains(QStringLiteral("stay-awake: проверка — SleepDisabled=1 сторож=нет жетон=есть")));

    // Keep: the switch is on before the lock is taken, so it never shows off while held.
    card().pills()[1]->click();
    EXPECT_EQ(owners.writes, (QStringList{"stayAwake=1", "arm"}));
    EXPECT_TRUE(card().mainSwitch()->on());
    owners.awake.orphan = false;
    owners.answerArm(StayAwake::ArmResult::armed(0));
    EXPECT_TRUE(card().mainSwitch()->on());
    EXPECT_EQ(pillTitles(), QStringList{"Проверить сейчас"});

    owners.awake.orphan = true;
    controller().refreshStayAwake();
    owners.writes.clear();
    card().pills()[2]->click();
    EXPECT_EQ(owners.writes, (QStringList{"stayAwake=0", "idleAssertion=0", "forceRelease"}));
    owners.awake.orphan = false;
    ASSERT_TRUE(owners.pendingForceRelease);
    owners.pendingForceRelease();
    EXPECT_FALSE(card().mainSwitch()->on());
    EXPECT_EQ(pillTitles(), QStringList{"Проверить сейчас"});
    // Open section, ordinary state: the status shows.
    EXPECT_TRUE(card().statusShown());
}

// ---- keep-awake over logind

namespace {

// The fake owners, with keep-awake the program's own: the service over the power backend in
// place.
struct LiveKeepAwakeOwners : test::FakeOwners {
    LivePrefsOwners live;
    StayAwakeState stayAwake() override { return live.stayAwake(); }
    void setStayAwakeEnabled(bool on) override { live.setStayAwakeEnabled(on); }
    void holdIdleAssertion(bool on) override { live.holdIdleAssertion(on); }
    void armStayAwake(std::function<void(const StayAwake::ArmResult&)> completion) override {
        live.armStayAwake(std::move(completion));
    }
    void releaseStayAwake() override { live.releaseStayAwake(); }
    bool stayAwakeArmed() override { return live.stayAwakeArmed(); }
    void setStayAwakeHours(int hours) override { live.setStayAwakeHours(hours); }
    void setStayAwakeFloor(int percent) override { live.setStayAwakeFloor(percent); }
    StayAwakeCheck stayAwakeCheck() override { return live.stayAwakeCheck(); }
    void forceReleaseStayAwake(std::function<void()> completion) override {
        live.forceReleaseStayAwake(std::move(completion));
    }
};

// The card over the real service and the Linux power backend on this process's system bus.
// The machine has no battery and no lid (empty folders), so nothing but logind decides.
template <class Base>
struct KeepAwakeOnTheBus : AppPageFixtureOf<LiveKeepAwakeOwners, Base> {
    void SetUp() override {
        Base::SetUp();
        StayAwake::resetForTesting();
    }
    void TearDown() override {
        StayAwake::resetForTesting();
        Base::TearDown();
    }
    // The two ways of holding: idle holds in the process, or the guard's sleep lock.
    void useGuard(bool on) { this->env.defaults().set(QStringLiteral("stayAwakeAssumeSupported"), on); }
    // The switch pressed on, until arming has answered (the guard answers on the main queue).
    void switchOn() {
        this->card().mainSwitch()->click();
        ASSERT_TRUE(this->env.waitFor([this] { return this->card().mainSwitch()->isEnabled(); }, 10000));
    }

    linuxdesktop::LinuxPower power{this->env.root() + QStringLiteral("/power_supply"),
                                   this->env.root() + QStringLiteral("/lid")};
    ScopedService<Power> powerScope{power};
};

using KeepAwakeOverLogind = KeepAwakeOnTheBus<test::LogindMockTest>;
using KeepAwakeWithoutLogind = KeepAwakeOnTheBus<::testing::Test>;

using Inhibitor = std::tuple<QString, QString, QString, QString>;

std::vector<Inhibitor> sorted(std::vector<Inhibitor> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Pressed on, logind holds the locks of the chosen way and the service reports itself armed;
// pressed off, the descriptors are closed and logind lists nothing.
TEST_F(KeepAwakeOverLogind, TheSwitchTakesLogindLocksAndGivesThemBack) {
    const QString ondrix = QStringLiteral("Ondrix"), block = QStringLiteral("block");
    struct Case {
        const char* name;
        bool guard;
        std::vector<Inhibitor> held;
    } const cases[] = {
        {"idle holds in the process", false,
         {{QStringLiteral("sleep:idle"), ondrix, QStringLiteral("Ondrix: не усыплять компьютер по простою"), block},
          {QStringLiteral("idle"), ondrix, QStringLiteral("Ondrix: keep display on while lid is open"), block}}},
        {"the guard's sleep lock", true,
         {{QStringLiteral("sleep:idle:handle-lid-switch"), ondrix, QStringLiteral("keep awake with the lid closed"), block}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useGuard(c.guard);
        controller().refreshStayAwake();
        ASSERT_FALSE(card().mainSwitch()->on());
        ASSERT_TRUE(inhibitors().empty());

        switchOn();
        EXPECT_TRUE(card().mainSwitch()->on());
        EXPECT_TRUE(StayAwake::isArmed());
        EXPECT_TRUE(alerts.shown.isEmpty());
        EXPECT_EQ(sorted(inhibitors()), sorted(c.held));

        card().mainSwitch()->click();
        EXPECT_FALSE(card().mainSwitch()->on());
        // The guard lets go on its next pass; then its check sees the lock gone.
        if (c.guard) env.advance(StayAwake::GUARD_POLL_SECONDS);
        EXPECT_TRUE(test::waitUntil([] { return inhibitors().empty(); }, 10.0)) << "logind still lists a lock";
        EXPECT_FALSE(StayAwake::isArmed());
        env.advance(6.0);  // the second reload
        EXPECT_FALSE(card().mainSwitch()->on());
        EXPECT_FALSE(StayAwake::isEnabled());
        if (c.guard) {
            EXPECT_TRUE(env.logContains(QStringLiteral("stay-awake: запрет сна снят, машина снова засыпает")));
        }
    }
}

// No logind on the bus: the switch goes back off and the alert says why; nothing claims a
// lock that was never taken.
TEST_F(KeepAwakeWithoutLogind, TheSwitchFallsBackAndSaysWhy) {
    if (!test::systemBusIsPrivate()) GTEST_SKIP() << "no private system bus (dbus-daemon is not installed)";
    struct Case {
        const char* name;
        bool guard;
        QString message;
    } const cases[] = {
        {"idle holds in the process", false,
         QStringLiteral("На этом компьютере не работает служба logind (systemd-logind), а запрет сна держит она. "
                        "Переключатель выключен, компьютер засыпает как обычно.")},
        {"the guard's sleep lock", true, QStringLiteral("система не приняла запрет сна")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useGuard(c.guard);
        alerts.shown.clear();
        // The switch under the alert already shows what holds.
        std::optional<bool> onUnderAlert;
        alerts.whileShown = [&](const AlertModel&) { onUnderAlert = card().mainSwitch()->on(); };
        controller().refreshStayAwake();
        card().mainSwitch()->click();
        // The guard keeps looking for the lock a while before it gives up.
        for (int i = 0; c.guard && i < StayAwake::ARM_CONFIRM_CHECKS && !card().mainSwitch()->isEnabled(); ++i)
            env.advance(1.0);
        ASSERT_TRUE(env.waitFor([this] { return card().mainSwitch()->isEnabled(); }, 10000));
        EXPECT_FALSE(card().mainSwitch()->on());
        EXPECT_FALSE(StayAwake::isEnabled());
        EXPECT_FALSE(StayAwake::isArmed());
        EXPECT_FALSE(StayAwake::idleAssertionIsHeld());
        ASSERT_EQ(alerts.shown.size(), 1);
        EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Не удалось запретить сон"));
        EXPECT_EQ(alerts.shown[0].informative, c.message);
        EXPECT_EQ(onUnderAlert, false) << "on under the failure alert";
        alerts.whileShown = nullptr;
    }
}

// ---- appearance page

TEST_F(AppPageFixture, DesignCardsShowTheCurrentDesignAndSwapOnAPick) {
    controller().pickOrbStyle(AppOrbStyle::light);
    PrefsAppearancePage page(st(), controller(), w);
    page.resize(780, 900);
    PrefsDesignCard* light = page.designCard(AppOrbStyle::light);
    PrefsDesignCard* water = page.designCard(AppOrbStyle::water);
    ASSERT_TRUE(light && water);
    QColor faint = w.acc();
    faint.setAlphaF(0.08);
    EXPECT_EQ(light->fill(), faint);
    EXPECT_EQ(light->caption(), QStringLiteral("Текущий дизайн"));
    EXPECT_EQ(light->titleColour(), w.ink());
    EXPECT_EQ(water->fill(), QColor::fromRgbF(1, 1, 1, 0.018));
    EXPECT_EQ(water->stroke(), srgb(178 / 255.0, 211 / 255.0, 224 / 255.0, 0.075));
    EXPECT_EQ(water->caption(), QStringLiteral("Выбрать"));
    EXPECT_EQ(water->toolTip(), AppOrbStyles::title(AppOrbStyle::water) + QStringLiteral(" — Выбрать"));
    EXPECT_GE(light->sizeHint().height(), PrefsDesignCard::minHeight);
    EXPECT_EQ(light->sizeHint().height(), water->sizeHint().height());

    water->click();
    EXPECT_EQ(OrbStyle::current(), AppOrbStyle::water);
    EXPECT_TRUE(water->current());
    EXPECT_FALSE(light->current());
    EXPECT_EQ(water->captionColour(), w.acc());

    // The theme picker: system, light, dark.
    QStringList themes;
    for (QAction* a : page.themePicker()->buildMenu()->actions()) themes << a->text();
    EXPECT_EQ(themes, (QStringList{AppAppearances::title(AppAppearance::system), AppAppearances::title(AppAppearance::light),
                                   AppAppearances::title(AppAppearance::dark)}));
}

// Theme, design and language are read back from the stored settings after a restart.
TEST_F(AppPageFixture, ChoicesSurviveARestartOfTheSettingsStore) {
    const QString file = env.root() + QStringLiteral("/defaults.json");
    {
        Defaults stored(file);
        ScopedService<Defaults> scope(stored);
        controller().pickAppearance(AppAppearance::dark);
        controller().pickOrbStyle(AppOrbStyle::water);
        controller().pickAppLanguage(QStringLiteral("en"));
    }
    {
        Defaults reopened(file);
        ScopedService<Defaults> scope(reopened);
        PrefsWindow next(owners);
        next.refresh();
        EXPECT_EQ(next.state().appearance(), AppAppearance::dark);
        EXPECT_EQ(next.state().orbStyle(), AppOrbStyle::water);
        EXPECT_EQ(next.state().appLanguage(), QStringLiteral("en"));
    }
    Appearance::apply();  // the application's palette as the test's own settings say
}

namespace {

// The widget drawn over black at its size hint (or the given size).
QImage renderOverBlack(QWidget& widget, QSize size = {}) {
    widget.resize(size.isValid() ? size : widget.sizeHint());
    QImage img(widget.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    widget.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// How far two colours are apart, the largest channel difference.
int apart(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QColor over(QColor c, QColor under = Qt::black) {
    const double a = c.alphaF();
    return QColor::fromRgbF(c.redF() * a + under.redF() * (1 - a), c.greenF() * a + under.greenF() * (1 - a),
                            c.blueF() * a + under.blueF() * (1 - a));
}

}  // namespace

TEST_F(AppPageFixture, RenderedDesignCardsCarryTheirFillAndStroke) {
    for (bool dark : {false, true}) {
        const Water palette(dark, true);
        for (bool current : {true, false}) {
            SCOPED_TRACE(testing::Message() << "dark " << dark << " current " << current);
            PrefsDesignCard card(AppOrbStyle::water, current, palette);
            const QImage img = renderOverBlack(card, QSize(300, 150));
            // Inside, below the preview and beside the text: the fill alone.
            EXPECT_LE(apart(img.pixelColor(20, 142), over(card.fill())), 2);
            // The 1-point outline on the left edge, over the fill.
            EXPECT_LE(apart(img.pixelColor(0, 75), over(card.stroke(), over(card.fill()))), 3);
            // The water preview is painted in the middle of its frame.
            EXPECT_GT(apart(img.pixelColor(150, 14 + 36), over(card.fill())), 20);
        }
    }
}

TEST_F(AppPageFixture, ThePageRendersInLightAndDark) {
    double lightness[2] = {};
    for (bool dark : {false, true}) {
        PrefsAppPage shown(st(), controller(), showLimits, Water(dark, true));
        const QImage img = renderOverBlack(shown, QSize(780, 1100));
        double sum = 0;
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width(); x += 4) sum += img.pixelColor(x, y).lightness();
        lightness[dark] = sum;
    }
    // The cards' surfaces: light in the light palette, dark in the dark one.
    EXPECT_GT(lightness[0], 2 * lightness[1]);
}
