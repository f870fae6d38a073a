#include "presence/QuickPanelState.h"

#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "ai/QuickActionsController.h"
#include "base/Defaults.h"
#include "dictation/DictationPause.h"
#include "input/HotkeyDef.h"
#include "sim/SimPasteboard.h"
#include "stats/StatsFormat.h"

#include <QDir>
#include <QJsonDocument>
#include <ctime>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

using Kind = QuickPanelState::FlyoutKind;

struct FakeNeighbours : QuickPanelNeighbours {
    bool layout = false, spell = false, recording = false, meetingHotkey = true, resume = false;
    QStringList calls;
    bool layoutEnabled() override { return layout; }
    bool spellEnabled() override { return spell; }
    bool meetingRecording() override { return recording; }
    bool meetingHotkeyEnabled() override { return meetingHotkey; }
    bool onboardingCanResume() override { return resume; }
    void resumeOnboarding() override {}
    void toggleMeetingCapture() override {
        calls << QStringLiteral("toggle");
        recording = !recording;
    }
    void openMeeting(const MeetingStore::Folder& folder) override { calls << QStringLiteral("open ") + folder.name(); }
};

// Local time fixed to Moscow (UTC+3, no summer time); meetings in a temporary store.
class QuickPanelStateTest : public ::testing::Test {
protected:
    QuickPanelStateTest() {
        ::tzset();
        MeetingStore::setRootsForTesting(env.root() + "/meetings");
        state.cloudHistory = [this] { return cloud; };
    }
    ~QuickPanelStateTest() override {
        MeetingStore::setRootsForTesting(std::nullopt);
        ::tzset();
    }

    // A meeting folder with a record (or with an unreadable one when meta is absent).
    void meeting(const QString& name, std::optional<MeetingStore::Meta> meta) {
        const QString dir = MeetingStore::root() + "/" + name;
        ASSERT_TRUE(QDir().mkpath(dir));
        const QByteArray bytes = meta ? QJsonDocument(meta->toJson()).toJson() : QByteArray("{not json");
        ASSERT_TRUE(MeetingStore::writePrivateFile(dir + "/meta.json", bytes));
    }
    static MeetingStore::Meta meta(std::optional<QString> app, std::optional<QString> title) {
        MeetingStore::Meta m(QDateTime::fromString(QStringLiteral("2026-03-14T06:30:00Z"), Qt::ISODate), app);
        m.title = title;
        return m;
    }

    test::ScopedEnv tz{"TZ", QByteArray("Europe/Moscow")};
    test::TestEnvironment env;
    sim::SimPasteboard pasteboard;
    ClipboardManager clipboard{&pasteboard};
    ScopedService<ClipboardManager> clipboardScope{clipboard};
    QList<CloudActionHistoryItem> cloud;
    FakeNeighbours neighbours;
    QuickPanelState state{neighbours};
};

TEST_F(QuickPanelStateTest, MeetingRowsAreTitledThroughTheFallbackChain) {
    meeting("2026-03-14 09-30 trimmed", meta(QStringLiteral("Zoom"), QStringLiteral("  Планёрка\n")));
    meeting("2026-03-14 09-29 spaces", meta(QStringLiteral("Zoom"), QStringLiteral(" \n\t ")));
    meeting("2026-03-14 09-28 no app", meta(std::nullopt, std::nullopt));
    meeting("2026-03-14 09-27 empty app", meta(QString(), std::nullopt));
    meeting("2026-03-14 09-26 unreadable", std::nullopt);
    state.refresh();
    // In the interface's language (Russian here), whatever the system's locale.
    const QString started = QStringLiteral("14 мар. 09:30");
    QStringList titles;
    for (const QuickMeetingItem& row : state.meetingRows) titles << row.title;
    EXPECT_EQ(titles, QStringList({QStringLiteral("Планёрка"), QStringLiteral("Zoom"), started, started,
                                   QStringLiteral("2026-03-14 09-26 unreadable")}));
    EXPECT_EQ(state.meetings, 5);
    EXPECT_EQ(state.meetingRows.front().id, QStringLiteral("2026-03-14 09-30 trimmed"));
}

TEST_F(QuickPanelStateTest, EveryMeetingIsCountedButOnlyTheNewestFiftyListed) {
    state.refresh();
    EXPECT_EQ(state.meetings, 0);
    EXPECT_TRUE(state.meetingRows.isEmpty());
    for (int i = 0; i < 120; ++i) meeting(QStringLiteral("2026-01-01 %1").arg(i, 3, 10, QChar('0')), std::nullopt);
    state.refresh();
    EXPECT_EQ(state.meetings, 120);
    ASSERT_EQ(state.meetingRows.size(), QuickPanelState::meetingsFlyoutRowCap);
    EXPECT_EQ(state.meetingRows.front().id, QStringLiteral("2026-01-01 119"));
    EXPECT_EQ(state.meetingRows.back().id, QStringLiteral("2026-01-01 070"));
}

// Each refresh reads the owners afresh: a switch turned since the last opening shows turned.
TEST_F(QuickPanelStateTest, RefreshCopiesTheListsAndSwitchesFromTheirOwners) {
    struct Case {
        const char* name;
        bool on;
        int pauseMinutes;
    };
    for (const Case& c : {Case{"all on", true, 15}, Case{"all off", false, 0}}) {
        neighbours.layout = neighbours.spell = neighbours.recording = neighbours.resume = c.on;
        neighbours.meetingHotkey = !c.on;
        env.defaults().set(QUICK_ACTIONS_ENABLED_KEY, c.on);
        env.defaults().set(QStringLiteral("polishEnabled"), c.on);
        env.defaults().set(HotkeyKeys::command, c.on ? DEFAULT_COMMAND_HOTKEY_CODE : COMMAND_HOTKEY_OFF);
        clipboard.setEnabled(c.on);
        if (c.pauseMinutes)
            DictationPause::pause(c.pauseMinutes);
        else
            DictationPause::resume();
        env.defaults().set(QStringLiteral("stayAwakeHours"), c.on ? 4 : 0);
        state.refresh();
        EXPECT_EQ(state.layoutOn, c.on) << c.name;
        EXPECT_EQ(state.spellOn, c.on) << c.name;
        EXPECT_EQ(state.meetingRecording, c.on) << c.name;
        EXPECT_EQ(state.onboardingNeedsResume, c.on) << c.name;
        EXPECT_EQ(state.meetingHotkeyOn, !c.on) << c.name;
        EXPECT_EQ(state.quickOn, c.on) << c.name;
        EXPECT_EQ(state.polishOn, c.on) << c.name;
        EXPECT_EQ(state.commandOn, c.on) << c.name;
        EXPECT_EQ(state.clipboardOn, c.on) << c.name;
        EXPECT_EQ(state.pausedLeft, c.pauseMinutes) << c.name;
        EXPECT_EQ(state.awakeHours, StayAwake::hours()) << c.name;
    }

    env.defaults().set(QStringLiteral("dictationHistory"), QStringList{QStringLiteral("вторая"), QStringLiteral("первая")});
    clipboard.setEnabled(true);
    clipboard.capture(QStringLiteral("скопировано"));
    cloud = {{QStringLiteral("A"), QStringLiteral("Перевод"), QStringLiteral("Hello"), 1}};
    state.refresh();
    EXPECT_EQ(state.history, QStringList({QStringLiteral("вторая"), QStringLiteral("первая")}));
    ASSERT_EQ(state.clips.size(), 1u);
    EXPECT_EQ(state.clips.front().text, QStringLiteral("скопировано"));
    EXPECT_EQ(state.cloudActions, cloud);
}

TEST_F(QuickPanelStateTest, APauseWhoseEndHasPassedLeavesNoMinutes) {
    DictationPause::pause(5);
    state.refresh();
    EXPECT_EQ(state.pausedLeft, 5);
    env.advance(5 * 60 + 1);
    state.refresh();
    EXPECT_EQ(state.pausedLeft, 0);
}

TEST_F(QuickPanelStateTest, KeepAwakeHints) {
    const double at1805 =
        QDateTime::fromString(QStringLiteral("2026-03-14T18:05:00"), Qt::ISODate).toSecsSinceEpoch();
    ASSERT_EQ(QDateTime::fromSecsSinceEpoch(qint64(at1805)).toUTC().time().hour(), 15) << "TZ must be Moscow";
    using S = StayAwake::Status;
    struct Case {
        S status;
        double until;
        QString hint;
    };
    const std::vector<Case> cases{
        {S::armed, at1805, QStringLiteral("экран и процессы до 18:05")},
        {S::armed, 0, QStringLiteral("экран и процессы без срока")},
        {S::off, at1805, QString()},
        {S::unsupported, 0, QStringLiteral("система не даёт")},
        {S::noLid, 0, QStringLiteral("нет крышки")},
        {S::orphan, 0, QStringLiteral("⚠ без сторожа")},
        {S::enabledButOff, 0, QStringLiteral("не сработало")},
        {S::foreign, 0, QStringLiteral("запрет не наш")},
        {S::needsSetup, 0, QStringLiteral("пароль один раз")},
    };
    for (const Case& c : cases) EXPECT_EQ(QuickPanelState::awakeHintText(c.status, c.until), c.hint) << int(c.status);

    state.refresh();
    EXPECT_TRUE(state.awakeUsable);
    EXPECT_FALSE(state.awakeOn);
    EXPECT_EQ(state.awakeHint, QString());
}

TEST_F(QuickPanelStateTest, ADismissedShortcutHintStaysDismissedAfterARestart) {
    const QString file = env.root() + "/settings.json";
    {
        Defaults stored(file);
        ScopedService<Defaults> scope(stored);
        state.refresh();
        EXPECT_TRUE(state.shortcutHintVisible);
        state.dismissShortcutHint();
        EXPECT_FALSE(state.shortcutHintVisible);
    }
    Defaults restarted(file);
    ScopedService<Defaults> scope(restarted);
    QuickPanelState fresh(neighbours);
    fresh.cloudHistory = [] { return QList<CloudActionHistoryItem>(); };
    EXPECT_TRUE(fresh.shortcutHintVisible);
    fresh.refresh();
    EXPECT_FALSE(fresh.shortcutHintVisible);
}

TEST_F(QuickPanelStateTest, SavedTimeText) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-14T12:00:00"), Qt::ISODate);
    const QString month = StatsFormat::monthName(now);
    struct Case {
        std::optional<double> seconds;
        QString text;
    };
    const std::vector<Case> cases{
        {5400, QStringLiteral("≈ 1 ч 30 мин сэкономлено за ") + month},
        {3600, QStringLiteral("≈ 1 ч сэкономлено за ") + month},
        {1200, QStringLiteral("≈ 20 мин сэкономлено за ") + month},
        {0, QStringLiteral("≈ 0 мин сэкономлено за ") + month},
        {std::nullopt, QString()},
        {std::numeric_limits<double>::quiet_NaN(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickPanelState::savedTimeText(now, c.seconds), c.text) << (c.seconds ? *c.seconds : -1);
}

TEST(QuickPanelFlyoutNeedTest, SupersedesOnAnotherKindOrHalfAPoint) {
    using Need = QuickPanelState::FlyoutNeed;
    struct Case {
        Need a, b;
        bool supersedes;
        bool equal;
    };
    const std::vector<Case> cases{
        {{Kind::clips, 100}, {Kind::clips, 100.4}, false, false},
        {{Kind::clips, 100}, {Kind::clips, 100.5}, true, false},
        {{Kind::clips, 100}, {Kind::clips, 99.5}, true, false},
        {{Kind::clips, 100}, {Kind::history, 100}, true, false},
        {{Kind::clips, 0}, {std::nullopt, 0}, true, false},
        {{std::nullopt, 0}, {std::nullopt, 0}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.supersedes(c.b), c.supersedes) << c.b.height;
        EXPECT_EQ(c.a == c.b, c.equal) << c.b.height;
    }
}

// The pointer's road between a "more" trigger and its flyout, in virtual time.
TEST_F(QuickPanelStateTest, FlyoutOpensAtOnceAndClosesTwoSecondsAfterTheLastExit) {
    int published = 0;
    QObject::connect(&state, &QuickPanelState::flyoutChanged, [&] { ++published; });
    state.updateFlyoutTriggerHover(Kind::history, true, 0);
    EXPECT_EQ(state.flyout, Kind::history);
    state.updateFlyoutTriggerHover(Kind::history, false, 0);
    env.advance(1.5);
    state.updateFlyoutBodyHover(Kind::history, true);
    env.advance(5);
    EXPECT_EQ(state.flyout, Kind::history) << "the body keeps it open";
    state.updateFlyoutBodyHover(Kind::history, false);
    env.advance(1.9);
    EXPECT_EQ(state.flyout, Kind::history);
    env.advance(0.1);
    EXPECT_EQ(state.flyout, std::nullopt);
    EXPECT_EQ(published, 2);

    // Leaving a trigger of another flyout changes nothing; a newer open switches at once.
    state.openFlyout(Kind::clips);
    state.updateFlyoutTriggerHover(Kind::history, false, 0);
    state.updateFlyoutBodyHover(Kind::history, false);
    env.advance(3);
    EXPECT_EQ(state.flyout, Kind::clips);
    state.openFlyout(Kind::meetings);
    EXPECT_EQ(state.flyout, Kind::meetings);
}

TEST_F(QuickPanelStateTest, ACloseOvertakenByANewerDecisionDoesNothing) {
    std::vector<std::function<void()>> scheduled;
    state.flyoutCloseScheduler = [&](double seconds, std::function<void()> work) {
        EXPECT_EQ(seconds, QuickPanelState::flyoutCloseDelay);
        scheduled.push_back(work);
        return TimerHandle();  // runs only when the test says so, cancelled or not
    };
    state.openFlyout(Kind::clips);
    state.scheduleFlyoutClose(Kind::clips);
    ASSERT_EQ(scheduled.size(), 1u);
    state.openFlyout(Kind::clips);
    scheduled[0]();
    EXPECT_EQ(state.flyout, Kind::clips) << "an older generation";

    state.scheduleFlyoutClose(Kind::clips);
    state.openFlyout(Kind::history);
    state.openFlyout(Kind::clips);
    state.updateFlyoutBodyHover(Kind::clips, true);
    scheduled[1]();
    EXPECT_EQ(state.flyout, Kind::clips);

    state.scheduleFlyoutClose(Kind::clips);
    auto outlived = scheduled[2];
    {
        QuickPanelState gone(neighbours);
        gone.flyoutCloseScheduler = state.flyoutCloseScheduler;
        gone.openFlyout(Kind::history);
        gone.scheduleFlyoutClose(Kind::history);
    }
    scheduled[3]();  // its model is gone
    outlived();
    EXPECT_EQ(state.flyout, std::nullopt);

    state.openFlyout(Kind::meetings);
    state.scheduleFlyoutClose(Kind::meetings);
    state.closeFlyoutImmediately();
    EXPECT_EQ(state.flyout, std::nullopt);
    EXPECT_FALSE(state.flyoutCloseWork.isPending());
}

TEST_F(QuickPanelStateTest, NewCaptionTopsAreReportedOnce) {
    int moved = 0;
    state.onSectionCapTops = [&] { ++moved; };
    const QMap<Kind, double> tops{{Kind::history, 40}, {Kind::clips, 120}};
    state.reportSectionCapTops(tops);
    state.reportSectionCapTops(tops);
    EXPECT_EQ(moved, 1);
    state.reportSectionCapTops({{Kind::history, 40}, {Kind::clips, 121}});
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(state.sectionCapTops.value(Kind::clips), 121);
}

}  // namespace
}  // namespace murmelo
