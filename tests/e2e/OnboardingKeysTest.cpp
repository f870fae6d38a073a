// The keys chosen on the introduction's pages, through the real hotkey store: left Ctrl
// picked on the voice page becomes the key that records on the desk, and a dictation key
// taken from the command key leaves the command page without one until another is picked;
// both choices are in the settings file a fresh start reads.
#include "DictationSupport.h"

#include "base/Defaults.h"
#include "dictation/DictationSeam.h"
#include "input/HotkeyDef.h"
#include "onboarding/OnboardingHotkeyPages.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "onboarding/OnboardingView.h"
#include "shell/OnboardingLink.h"
#include "sim/SimPermissions.h"

#include <QAbstractButton>
#include <QFile>
#include <QMenu>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;
constexpr quint16 kLeftCtrl = 55;

class OnboardingKeysTest : public e2e::DictationFixture {
protected:
    OnboardingKeysTest() {
        resetHotkeyCacheForTesting();
        DictationSeam::shared().tapDictationInstall();
        neighbours.transcribeAndPaste = [this](const StoppedTake& take, auto) { takes << take.path; };
    }
    ~OnboardingKeysTest() override {
        for (const QString& p : takes) QFile::remove(p);
        // The keys picked here are kept process-wide; the next test reads its own settings.
        resetHotkeyCacheForTesting();
    }

    OnboardingActions actions() {
        OnboardingActions a = OnboardingActions::noop();
        a.pickDictationKey = [this](qint64 code) { st.selectDictationKey(code); };
        a.pickCommandKey = [this](qint64 code) { st.selectCommandKey(code); };
        return a;
    }
    static void choose(OnboardingKeyMenu& picker, const QString& title) {
        std::unique_ptr<QMenu> menu(picker.buildMenu(nullptr));
        for (QAction* a : menu->actions())
            if (a->text() == title) return a->trigger();
        ADD_FAILURE() << "no entry " << title.toStdString();
    }
    // Three seconds of a voice-like sweep that the microphone plays.
    void playSpeech() {
        QByteArray wav = wavHeader(48000 * 2);
        for (int i = 0; i < 48000; ++i) {
            const double t = double(i) / 16000;
            char b[2];
            qToLittleEndian<qint16>(qint16(std::lround(12000 * std::sin(2 * M_PI * (180 + 40 * t) * t))), b);
            wav.append(b, 2);
        }
        const QString path = Folders::join(desk.env.root(), "speech.wav");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wav);
        f.close();
        ASSERT_TRUE(mic.playWavFile(path));
    }

    const QString settingsFile = Folders::join(desk.env.root(), "settings.json");
    Defaults stored{settingsFile};
    ScopedService<Defaults> storedScope{stored};
    sim::SimPermissions system;
    ScopedService<Permissions> permissionsScope{static_cast<Permissions&>(system)};
    OnboardingLink link;
    OnboardingState st{link};
    QStringList takes;
};

}  // namespace

TEST_F(OnboardingKeysTest, LeftCtrlPickedOnTheVoicePageRecordsAndRightCtrlNoLonger) {
    st.refreshHotkeys();
    OnboardingView view(st, {}, actions(), false);
    auto* voice = dynamic_cast<OnboardingVoicePage*>(view.page());
    ASSERT_NE(voice, nullptr);
    choose(voice->picker(), QStringLiteral("левый Ctrl"));
    EXPECT_EQ(stored.integerValue(HotkeyKeys::dictation), 55);
    EXPECT_EQ(voice->picker().selected(), 55);
    EXPECT_EQ(voice->picker().accessibleName(), QStringLiteral("левый Ctrl"));

    desk.open("org.kde.kate");
    playSpeech();
    desk.hold(kRightCtrl, 1.0, kCommand);
    desk.wait(TAIL_PAD + 0.5);
    EXPECT_TRUE(takes.isEmpty());
    EXPECT_FALSE(desk.logHas("=== старт записи ==="));

    desk.hold(kLeftCtrl, 1.0, kCommand);
    desk.wait(TAIL_PAD + 0.5);
    EXPECT_TRUE(desk.logHas("=== старт записи === → kate"));
    EXPECT_EQ(takes.size(), 1);
}

TEST_F(OnboardingKeysTest, TheCommandPageWaitsForANewCommandKeyAndBothKeysOutliveARestart) {
    st.refreshHotkeys();
    OnboardingView view(st, {}, actions(), false);
    choose(dynamic_cast<OnboardingVoicePage*>(view.page())->picker(), QStringLiteral("правый Alt"));
    st.setStep(OnboardingStep::command);
    auto* command = dynamic_cast<OnboardingCommandPage*>(view.page());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(st.commandKey(), std::nullopt);
    for (const HotkeyDef& d : command->picker().options()) EXPECT_NE(d.code, 61);
    EXPECT_EQ(command->keySign(), QStringLiteral("—"));
    EXPECT_FALSE(view.primaryButton()->isEnabled());

    choose(command->picker(), QStringLiteral("правый Shift"));
    EXPECT_EQ(st.commandKey(), 60);
    EXPECT_TRUE(view.primaryButton()->isEnabled());

    const Defaults restarted(settingsFile);
    EXPECT_EQ(restarted.integerValue(HotkeyKeys::dictation), 61);
    EXPECT_EQ(restarted.integerValue(HotkeyKeys::command), 60);
}
