#include "meetings/MeetingHotkey.h"

#include "meetings/MeetingCapture.h"
#include "meetings/MeetingChannel.h"
#include "meetings/MeetingConsent.h"
#include "meetings/MeetingIndicator.h"

#include "ManualQueueTimers.h"
#include "TestEnvironment.h"
#include "base/OrderlyQuit.h"
#include "base/SerialQueue.h"
#include "input/HotkeyDef.h"
#include "platform/Service.h"
#include "sim/SimAudioInput.h"
#include "ui/AlertPresenter.h"
#include "ui/AppState.h"

#include <QDir>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

// The recorder and the indicator of the process, over a simulated sound server, with the
// warning accepted before.
struct MeetingHotkeyTest : ::testing::Test {
    test::TestEnvironment env;
    test::ManualQueueTimers timers{env.clock()};
    sim::SimAudioInput audio;
    ScopedService<AudioInput> audioScope{static_cast<AudioInput&>(audio)};
    QList<QString> choices;

    MeetingHotkeyTest() {
        MeetingStore::setRootsForTesting(env.root() + "/meetings", env.root() + "/legacy");
        MeetingConsent::markWarned();
        resetHotkeyCacheForTesting();
        MeetingHotkey::resetForTesting();
        MeetingHotkey::setChoicePanel([this](const MeetingStore::Folder& f) { choices << f.url; });
        MeetingCapture::shared().runPreflight = [] {};
        MeetingIndicator::shared().openFolder = [](const QString&) {};
    }
    ~MeetingHotkeyTest() override {
        if (MeetingCapture::shared().isRecording()) MeetingCapture::shared().stop();
        MeetingIndicator::shared().hide();
        MeetingHotkey::resetForTesting();
        resetHotkeyCacheForTesting();
        OrderlyQuit::resetForTesting();
        MeetingStore::setRootsForTesting(std::nullopt);
    }

    // One drain period at a time, as the channels' queues keep up on a real machine.
    void advanceRecording(double seconds) {
        for (double left = seconds; left > 1e-9; left -= MeetingChannel::DRAIN_PERIOD) {
            timers.advanceWith(env, std::min(left, MeetingChannel::DRAIN_PERIOD));
            MeetingChannel::queueNamed("микрофон").waitUntilIdle();
            MeetingChannel::queueNamed("система").waitUntilIdle();
        }
    }

    // "D" dictation key down, "C" down with another modifier, "U" up, "K" a typed key, "X"
    // the setting switched off and "E" on again; each at its time in seconds from the start,
    // and "@" when the main thread got to it, when that was later ("U0.1@0.6").
    int toggles(const QString& script) {
        const int before = toggleCount();
        const double base = Clock::shared().uptime();
        double now = 0;
        for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
            const double at = step.mid(1).section('@', 0, 0).toDouble();
            const double handled = step.contains('@') ? step.section('@', 1).toDouble() : at;
            if (handled > now) env.advance(handled - now);
            now = std::max(now, handled);
            switch (step[0].toLatin1()) {
            case 'D': MeetingHotkey::noteDictationKeyDown(false, base + at); break;
            case 'C': MeetingHotkey::noteDictationKeyDown(true, base + at); break;
            case 'U': MeetingHotkey::noteDictationKeyUp(base + at); break;
            case 'K': MeetingHotkey::noteRealKeyDown(); break;
            case 'X': MeetingHotkey::setEnabled(false); break;
            case 'E': MeetingHotkey::setEnabled(true); break;
            default: ADD_FAILURE() << step.toStdString();
            }
        }
        env.runPending();
        return toggleCount() - before;
    }
    int toggleCount() const {
        return int(env.logLines().filter("=== старт записи встречи").size() + env.logLines().filter("встреча остановлена").size());
    }
};

TEST_F(MeetingHotkeyTest, TwoShortTapsCloseTogetherWithNothingBetweenToggle) {
    const struct {
        const char* name;
        const char* script;
        int toggles;
    } cases[] = {
        {"two taps released 0.25 s apart", "D0 U0.1 D0.25 U0.35", 1},
        {"released 0.3 s apart, then a third tap", "D0 U0.1 D0.3 U0.4", 0},
        {"... the second tap opened a new pair", "D0 U0.1 D0.3 U0.4 D0.5 U0.6", 1},
        {"three quick taps", "D0 U0.1 D0.15 U0.25 D0.3 U0.4", 1},
        {"a letter between the taps", "D0 U0.1 K0.15 D0.2 U0.3", 0},
        {"a third tap after the letter", "D0 U0.1 K0.15 D0.2 U0.3 D0.35 U0.45", 1},
        {"tap, dictation, tap", "D0 U0.1 D0.15 U0.6 D0.65 U0.7", 0},
        {"a press of exactly 0.3 s is no tap", "D0 U0.1 D0.15 U0.45", 0},
        {"tap, chord, tap", "D0 U0.1 C0.15 U0.2 D0.25 U0.35", 0},
        {"the setting off between the taps", "D0 U0.1 X0.15 D0.2 U0.3", 0},
        {"switching it off forgets the first tap", "D0 U0.1 X0.15 E0.16 D0.2 U0.3", 0},
        // The key events' own times count, not when the main thread got to them.
        {"the second tap handled 0.45 s late", "D0 U0.08 D0.2@0.65 U0.28@0.65", 1},
        {"a tap whose release is handled late", "D0 U0.1@0.5 D0.2@0.5 U0.3@0.5", 1},
        {"both taps handled together after a stall", "D0@0.9 U0.1@0.9 D0.25@0.9 U0.35@0.9", 1},
        {"taps really 0.4 s apart handled together", "D0@0.9 U0.1@0.9 D0.4@0.9 U0.5@0.9", 0},
        {"a 0.5 s hold whose press was handled late, then a tap", "D0@0.45 U0.5 D0.55 U0.65", 0},
    };
    for (const auto& c : cases) {
        MeetingHotkey::resetForTesting();
        MeetingHotkey::setEnabled(true);
        EXPECT_EQ(toggles(c.script), c.toggles) << c.name;
        env.advance(1);
    }
}

TEST_F(MeetingHotkeyTest, RightShiftAndRightAltGetNoDoublePress) {
    for (qint64 code : {60, 61}) {
        env.defaults().set(HotkeyKeys::dictation, code);
        resetHotkeyCacheForTesting();
        EXPECT_FALSE(MeetingHotkey::supportsDoublePress(code));
        EXPECT_FALSE(MeetingHotkey::isArmed());
        EXPECT_EQ(toggles("D0 U0.1 D0.25 U0.35"), 0) << code;
    }
    EXPECT_TRUE(MeetingHotkey::supportsDoublePress(54));
    env.defaults().set(MeetingHotkey::enabledKey, QString("no"));
    EXPECT_TRUE(MeetingHotkey::isEnabled());
}

TEST_F(MeetingHotkeyTest, ToggleStartsWithTheIndicatorAndStopsIntoTheChoice) {
    MeetingHotkey::toggle();
    ASSERT_TRUE(MeetingCapture::shared().isRecording());
    MeetingIndicator& indicator = MeetingIndicator::shared();
    EXPECT_TRUE(indicator.isShown());
    EXPECT_EQ(indicator.titleText(), "● 0:00");
    advanceRecording(61);
    EXPECT_EQ(indicator.titleText(), "● 1:01");
    const QString folder = MeetingCapture::shared().session()->folder().url;

    // The indicator's stop item goes the same way as a double press.
    indicator.stopFromMenu();
    EXPECT_FALSE(MeetingCapture::shared().isRecording());
    EXPECT_FALSE(indicator.isShown());
    EXPECT_EQ(choices, QList<QString>{folder});
    EXPECT_TRUE(env.logContains("встреча остановлена по двойному нажатию клавиши встречи: 61 с"));

    // A declined warning: the start fails, no indicator shows and the icon turns to the
    // failure look.
    struct Decline : MeetingConsentPresenter {
        int run(const ConsentAlert&) override { return 1; }
    } decline;
    ScopedService<MeetingConsentPresenter> declineScope{decline};
    env.defaults().remove(MeetingConsent::WARNED_KEY);
    const qint64 generation = AppState::shared().generation();
    MeetingHotkey::toggle();
    EXPECT_FALSE(MeetingCapture::shared().isRecording());
    EXPECT_FALSE(indicator.isShown());
    EXPECT_GT(AppState::shared().generation(), generation);
    EXPECT_TRUE(env.logContains("⚠ встреча НЕ началась: запись отменена на экране предупреждения"));
}

// The dialogs of a start run their own event loop: a second double press meanwhile starts
// nothing more, and a start whose fatal checks fail asks first.
TEST_F(MeetingHotkeyTest, AStartAsksAboutFatalChecksAndRunsOnceAtATime) {
    struct Answer : MeetingConsentPresenter {
        QList<ConsentAlert> asked;
        int answer = 0;
        int run(const ConsentAlert& alert) override {
            asked << alert;
            MeetingHotkey::toggle();  // the user presses again while the dialog is up
            return answer;
        }
    } dialog;
    ScopedService<MeetingConsentPresenter> scope{dialog};
    env.defaults().remove(MeetingConsent::WARNED_KEY);
    MeetingHotkey::toggle();
    EXPECT_TRUE(MeetingCapture::shared().isRecording());
    ASSERT_EQ(dialog.asked.size(), 1);
    EXPECT_EQ(dialog.asked[0].message, "Прежде чем записывать разговор");
    EXPECT_EQ(QDir(env.root() + "/meetings").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_TRUE(env.logContains("встреча: старт уже идёт - повторное нажатие пропущено"));
    MeetingHotkey::toggle();
    EXPECT_FALSE(MeetingCapture::shared().isRecording());

    // No input device: asked with the reasons, declined, nothing recorded.
    audio.device = std::nullopt;
    dialog.asked.clear();
    dialog.answer = 1;
    MeetingHotkey::toggle();
    EXPECT_FALSE(MeetingCapture::shared().isRecording());
    ASSERT_EQ(dialog.asked.size(), 1);
    EXPECT_EQ(dialog.asked[0].message, "Запись встречи может не получиться");
    EXPECT_EQ(dialog.asked[0].informativeText, "• микрофон: НЕТ - записывать нечем\n• устройство входа: нет устройства");
    EXPECT_TRUE(env.logContains("⚠ встреча НЕ началась: отменена после проверки готовности"));
}

TEST_F(MeetingHotkeyTest, TheIndicatorTitleRuns) {
    using Run = MeetingIndicator::Run;
    const Run red{"● ", "red", 11, false}, orange{"◉ ", "orange", 11, false}, tick{" ✓", "green", 10, false},
        mine{" только я", "orange", 10, false};
    const auto time = [](const char* t) { return Run{t, "", 11, true}; };
    const Run warn{"⚠ ", "red", 11, false}, lost{" записано 40 из 80 с", "red", 10, false};
    const struct {
        qint64 seconds;
        bool micOnly, echoing, announced;
        QList<Run> runs;
        std::optional<std::pair<qint64, qint64>> written = std::nullopt;
    } cases[] = {
        {80, true, false, true, {warn, time("1:20"), lost, tick, mine}, std::pair<qint64, qint64>{40, 80}},
        {0, false, false, false, {red, time("0:00")}},
        {0, true, false, false, {orange, time("0:00"), mine}},
        {59, false, true, false, {orange, time("0:59")}},
        {3599, false, false, true, {red, time("59:59"), tick}},
        {3600, true, false, true, {orange, time("1:00:00"), tick, mine}},
        {36610, false, false, false, {red, time("10:10:10")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingIndicator::titleRuns(c.seconds, c.micOnly, c.echoing, c.announced, c.written), c.runs) << c.seconds;
}

TEST_F(MeetingHotkeyTest, TheIndicatorMenuAnnouncesAndShowsTheEchoHintOnce) {
    audio.noOutput = true;
    MeetingHotkey::toggle();
    MeetingIndicator& indicator = MeetingIndicator::shared();
    ASSERT_TRUE(indicator.isShown());
    EXPECT_EQ(indicator.titleText(), "◉ 0:00 только я");
    EXPECT_EQ(indicator.menuTitles(),
              (QStringList{"Остановить запись встречи", "", "Сообщить участникам о записи", "", "Показать файлы записи"}));

    struct Answer : AlertPresenter {
        QList<AlertModel> shown;
        int run(const AlertModel& a) override {
            shown << a;
            return 0;
        }
    } alerts;
    ScopedService<AlertPresenter> alertScope{alerts};
    indicator.announceTapped();
    EXPECT_EQ(indicator.titleText(), "◉ 0:00 ✓ только я");
    EXPECT_TRUE(MeetingStore::read(MeetingCapture::shared().session()->folder())->announced);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].title, "Строка скопирована");
    EXPECT_EQ(alerts.shown[0].informative, "Вставьте её в чат встречи:\n\n" + MeetingConsent::announcement());
    EXPECT_EQ(alerts.shown[0].buttons, QStringList{"Понятно"});

    QStringList opened;
    indicator.openFolder = [&](const QString& path) { opened << path; };
    indicator.revealFolder();
    EXPECT_EQ(opened, QStringList{MeetingStore::root()});

    indicator.showEchoHint();
    indicator.showEchoHint();
    EXPECT_EQ(indicator.menuTitles(),
              (QStringList{"⚠ Колонки слышны микрофону - убавь громкость", "Собеседник пишется напрямую, от громкости не зависит",
                           "", "Остановить запись встречи", "", "Сообщить участникам о записи", "", "Показать файлы записи"}));
    MeetingHotkey::toggle();
    EXPECT_FALSE(indicator.isShown());
    // A new recording starts with a fresh menu and title.
    audio.noOutput = false;
    MeetingHotkey::toggle();
    EXPECT_EQ(indicator.titleText(), "● 0:00");
    EXPECT_EQ(indicator.menuTitles().size(), 5);
}

}  // namespace
}  // namespace murmelo
