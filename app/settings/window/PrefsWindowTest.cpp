#include "settings/window/PrefsWindow.h"

#include "TestEnvironment.h"
#include "dictation/VoiceCommands.h"
#include "settings/window/PrefsOwnersTestSupport.h"
#include "settings/application/PrefsAppPage.h"
#include "settings/window/PrefsView.h"
#include "ui/AlertPresenter.h"
#include "ui/AlertsTestSupport.h"

#include <QImage>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

using namespace murmelo;

namespace {

using test::FakeOwners;

using test::AnsweringAlerts;

struct PrefsWindowFixture : ::testing::Test {
    ~PrefsWindowFixture() override {
        if (controller && controller->window()) controller->window()->hide();
    }
    PrefsWindow& ctl() {
        if (!controller) controller = std::make_unique<PrefsWindow>(owners);
        return *controller;
    }
    PrefsState& st() { return ctl().state(); }

    test::TestEnvironment env;
    FakeOwners owners;
    AnsweringAlerts alerts;
    ScopedService<AlertPresenter> alertsScope{alerts};
    std::unique_ptr<PrefsWindow> controller;
};

}  // namespace

TEST_F(PrefsWindowFixture, ShowOnTheDictationPageMirrorsTheOwners) {
    owners.historyOn = false;
    owners.dictation = 61;
    owners.command = std::nullopt;  // the command key is the dictation key: switched off
    owners.polish = std::nullopt;
    owners.awake = {false, QStringLiteral("выключено"), 4, 30, false};
    ctl().show(PrefsTab::dictation);

    EXPECT_EQ(st().tab(), PrefsTab::dictation);
    EXPECT_FALSE(st().showsStatistics());
    EXPECT_EQ(st().dictationKey(), 61);
    EXPECT_EQ(st().commandKey(), -1);
    EXPECT_EQ(st().punctuationKey(), -1);
    EXPECT_EQ(st().footer(), QStringLiteral("Выбрана: Быстрая"));
    EXPECT_EQ(st().diskText(), QStringLiteral("Нет моделей для удаления"));
    EXPECT_FALSE(st().cleanupEnabled());
    EXPECT_EQ(st().modelDownloaded(), (PrefsBoolMap{{"q5", true}, {"large-v3", false}}));
    EXPECT_FALSE(st().dictationHistoryOn());
    EXPECT_FALSE(st().stayAwakeOn());
    EXPECT_EQ(st().stayAwakeHours(), 4);
    EXPECT_EQ(st().stayAwakeFloor(), 30);
    EXPECT_EQ(st().smartCleanupMode(), SmartCleanupMode::clean);
    EXPECT_TRUE(ctl().window()->isVisible());
    EXPECT_FALSE(env.logContains(QStringLiteral("заглушка: isQuickActionsCloudEnabled")));
    EXPECT_TRUE(st().meetingGestureAvailable());
    EXPECT_FALSE(st().cloudOn());
    // The cloud switch writes the opposite of what it shows, then shows what the owner kept,
    // also when the setting changed elsewhere meanwhile.
    owners.cloud = true;
    ctl().toggleCloud();
    EXPECT_EQ(owners.writes.last(), QStringLiteral("cloud=1"));
    EXPECT_TRUE(st().cloudOn());
    ctl().toggleCloud();
    EXPECT_FALSE(owners.cloud);
    EXPECT_FALSE(st().cloudOn());

    owners.selected = QStringLiteral("gone");
    ctl().refresh();
    EXPECT_EQ(st().footer(), QStringLiteral("Выбрана: —"));
    ctl().setFooter({"q5", "Быстрая"}, QStringLiteral("Готова"));
    EXPECT_EQ(st().footer(), QStringLiteral("Модель: Быстрая · Готова"));
}

TEST_F(PrefsWindowFixture, RefreshFillsTheFieldsInTheOwnersOrder) {
    QList<PrefsModelField> order;
    QObject::connect(&st(), &PrefsState::changed, [&](PrefsModelField f) {
        if (!order.contains(f)) order << f;
    });
    st().setMyWordsSaved(QStringLiteral("Сохранено"));
    st().setAppLanguageRestartNeeded(true);
    order.clear();
    ctl().refresh();
    using F = PrefsModelField;
    const QList<PrefsModelField> expected{
        F::vocabScopes,      F::vocabScopeID,      F::vocabText,            F::replyScopes,
        F::replyEnabled,     F::replyScopeID,
        F::dictationKey,     F::commandKey,        F::typingToolsAvailable,
        F::layoutEnabled,    F::smartCleanupMode,  F::punctuationEnabled,   F::punctuationKey,
        F::correctorMissing, F::selectionActionsEnabled, F::meetingGestureEnabled, F::meetingGestureAvailable,
        F::autostartOn,      F::recogLang,         F::replacementsText,
        F::myWordsText,      F::myWordsBudget,     F::myWordsSaved,         F::commandsText,
        F::globalSignature,  F::cloudOn,           F::replyAutoInsertOn,    F::clipOn,               F::clipboardItems,       F::clipboardNote,
        F::presence,
        F::logTextOn,        F::buildPanelOn,      F::appearance,           F::orbStyle,
        F::modelID,          F::modelDownloaded,   F::stayAwakeOn,          F::stayAwakeUsable,
        F::stayAwakeStatus,  F::stayAwakeHours,    F::stayAwakeFloor,       F::stayAwakeOrphan,
        F::dictationHistoryOn, F::dictationHistoryCount, F::dictationHistoryItems, F::appLanguage,
        F::appLanguageRestartNeeded, F::meetingAudioDays, F::meetingPolishOn, F::diskText,
        F::cleanupEnabled,   F::footer};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(st().myWordsSaved(), QString());
    EXPECT_FALSE(st().appLanguageRestartNeeded());
}

TEST_F(PrefsWindowFixture, StatisticsStayForExactlyTheShowThatShowStatisticsMakes) {
    ctl().showStatistics();
    EXPECT_EQ(owners.writes, QStringList{"statistics activated"});
    // Once for the choice, once more as the page appears.
    EXPECT_EQ(st().statsRevision(), 2);
    EXPECT_TRUE(st().showsStatistics());
    EXPECT_EQ(st().tab(), PrefsTab::home);
    ctl().show(PrefsTab::home);
    EXPECT_FALSE(st().showsStatistics());

    ctl().showStatistics();
    ctl().show(PrefsTab::history);
    EXPECT_EQ(st().tab(), PrefsTab::history);
    EXPECT_FALSE(st().showsStatistics());

    // Opened from the rail, the statistics page is an ordinary page: the next show replaces it.
    st().selectStatistics(QDateTime::currentDateTime());
    ctl().show(PrefsTab::history);
    EXPECT_EQ(st().tab(), PrefsTab::history);
    EXPECT_FALSE(st().showsStatistics());
    EXPECT_EQ(st().statsRevision(), 6);
}

TEST(PrefsWindowRefit, TheTopEdgeStaysAndHalfAPointChangesNothing) {
    const QRectF frame(100, 200, 1040, 400);  // bottom-left origin: the top edge is at 600
    struct Case {
        double height;
        std::optional<QRectF> frame;
    };
    const Case cases[] = {
        {400.5, std::nullopt},
        {399.5, std::nullopt},
        {400.6, QRectF(100, 199.4, 1040, 400.6)},
        {300, QRectF(100, 300, 1040, 300)},
        {736, QRectF(100, -136, 1040, 736)},
    };
    for (const Case& c : cases) EXPECT_EQ(PrefsWindow::refittedFrame(frame, c.height), c.frame) << c.height;
}

TEST_F(PrefsWindowFixture, TheFirstShowFitsTheFrameHeightAndLaterShowsReuseTheWindow) {
    ctl().show(PrefsTab::home);
    QWidget* window = ctl().window();
    ASSERT_TRUE(window);
    // No screen: the frame's upper bound.
    EXPECT_EQ(ctl().host()->sizeHint().height(), 736);
    EXPECT_EQ(window->height(), 736);
    EXPECT_EQ(window->width(), 1040);

    // A page reports its height: stored on a later turn, never inside the report; the frame
    // keeps its own height, the page scrolls.
    env.runPending();  // the page's own first measurement
    int layouts = 0;
    const auto refit = st().onLayout;
    st().onLayout = [&] {
        ++layouts;
        refit();
    };
    ctl().host()->reportPageHeight(1500);
    EXPECT_NE(st().pageHeight(), 1500);
    env.runPending();
    EXPECT_EQ(st().pageHeight(), 1500);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(window->height(), 736);

    window->close();
    EXPECT_FALSE(window->isVisible());
    owners.dictation = 55;
    PrefsView* host = ctl().host();
    ctl().show(PrefsTab::history);
    EXPECT_EQ(ctl().window(), window) << "nothing is rebuilt";
    EXPECT_EQ(ctl().host(), host);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(st().dictationKey(), 55);
}

TEST_F(PrefsWindowFixture, ShowingBringsAMinimizedWindowBack) {
    ctl().show(PrefsTab::home);
    ctl().window()->showMinimized();
    ASSERT_TRUE(ctl().window()->windowState().testFlag(Qt::WindowMinimized));
    ctl().show(PrefsTab::appearance);
    EXPECT_FALSE(ctl().window()->windowState().testFlag(Qt::WindowMinimized));
    EXPECT_TRUE(ctl().window()->isVisible());
}

TEST_F(PrefsWindowFixture, ClosingStoresOnlyTheEditorsTheUserChanged) {
    owners.commands.clear();
    ctl().show();
    EXPECT_EQ(st().vocabText(), QStringLiteral("seed terms"));
    EXPECT_EQ(st().commandsText(), VOICE_COMMANDS_SAMPLE) << "an empty list shows the sample";
    ctl().window()->close();
    EXPECT_EQ(owners.writes, QStringList()) << "the seed terms and the sample stay unstored";

    // Another path changes the commands while the window is open: the editor's old copy must
    // not come back over it.
    ctl().show();
    owners.commands = QStringLiteral("открой почту: xdg-email");
    ctl().window()->close();
    EXPECT_EQ(owners.writes, QStringList());

    ctl().show();
    st().setVocabText(QStringLiteral("  Ondrix, Qt \n"));
    st().setCommandsText(QStringLiteral("\nпривет: echo hi\n"));
    ctl().window()->close();
    EXPECT_EQ(owners.writes,
              (QStringList{QStringLiteral("customVocab=Ondrix, Qt"), QStringLiteral("voiceCommands=привет: echo hi")}));
    owners.writes.clear();
    ctl().show();
    ctl().window()->close();
    EXPECT_EQ(owners.writes, QStringList()) << "stored once, then untouched again";
}

TEST_F(PrefsWindowFixture, ARefreshKeepsUnsavedTypingAndReloadsUntouchedEditors) {
    owners.replacements = QStringLiteral("ондрикс = Ondrix");
    owners.personalWords = QStringLiteral("Qt");
    ctl().show();
    st().setReplacementsText(QStringLiteral("ондрикс = Ondrix\nкути = Qt"));
    owners.replacements = QStringLiteral("changed elsewhere");
    owners.personalWords = QStringLiteral("Qt\nCMake");
    ctl().refresh();
    EXPECT_EQ(st().replacementsText(), QStringLiteral("ондрикс = Ondrix\nкути = Qt"));
    EXPECT_EQ(st().myWordsText(), QStringLiteral("Qt\nCMake"));
}

TEST_F(PrefsWindowFixture, TheClipboardHistoryIsFollowedWhileTheWindowIsOpen) {
    ctl().show(PrefsTab::history);
    ASSERT_TRUE(owners.clipboardCallback);
    owners.clips = {ClipItem{QStringLiteral("A"), QStringLiteral("текст"), 1, false}};
    owners.clipboardCallback();
    EXPECT_EQ(st().clipboardItems(), owners.clips);
    ctl().window()->close();
    EXPECT_FALSE(owners.clipboardCallback);
}

TEST_F(PrefsWindowFixture, KeepAwakeCompletions) {
    owners.awake.enabled = true;
    ctl().show(PrefsTab::app);
    auto complete = ctl().stayAwakeArmCompletion();

    complete(StayAwake::ArmResult::armed(0));
    EXPECT_EQ(owners.writes, QStringList());
    EXPECT_TRUE(alerts.shown.isEmpty());

    complete(StayAwake::ArmResult::declined());
    EXPECT_EQ(owners.writes, (QStringList{"stayAwake=0", "idleAssertion=0"}));
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_FALSE(st().stayAwakeOn());

    owners.awake.enabled = true;
    owners.writes.clear();
    complete(StayAwake::ArmResult::failed(QStringLiteral("logind отказал")));
    EXPECT_EQ(owners.writes, (QStringList{"stayAwake=0", "idleAssertion=0"}));
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Не удалось запретить сон"));
    EXPECT_EQ(alerts.shown[0].informative, QStringLiteral("logind отказал"));
    EXPECT_FALSE(st().stayAwakeOn());

    // Switched off: the service lets go on its own time; the window looks again 6 s later.
    owners.awake.statusText = QStringLiteral("выключено");
    ctl().scheduleStayAwakeRefresh();
    env.advance(5.9);
    EXPECT_NE(st().stayAwakeStatus(), QStringLiteral("выключено"));
    env.advance(0.1);
    EXPECT_EQ(st().stayAwakeStatus(), QStringLiteral("выключено"));

    // Completions that arrive after the controller is gone do nothing.
    auto settled = ctl().stayAwakeSettledCompletion();
    ctl().scheduleStayAwakeRefresh();
    controller->window()->hide();
    controller.reset();
    complete(StayAwake::ArmResult::failed(QStringLiteral("поздно")));
    settled();
    env.advance(7);
    EXPECT_EQ(alerts.shown.size(), 1);
}

TEST(PrefsWindowHoldTitle, NamesTheTimeLimits) {
    const std::pair<int, const char*> cases[] = {
        {0, "пока не выключу"}, {1, "1 час"}, {4, "4 часа"}, {8, "8 часов"}, {2, "8 часов"}, {-3, "8 часов"}};
    for (const auto& [hours, title] : cases)
        EXPECT_EQ(PrefsStayAwakeCard::holdTitle(hours), QString::fromUtf8(title)) << hours;
}

TEST_F(PrefsWindowFixture, TheDictationPageRendersFromTheModel) {
    owners.selected = QStringLiteral("q5");
    ctl().show(PrefsTab::dictation);
    PrefsView* view = ctl().host();
    QApplication::processEvents();
    ASSERT_TRUE(view->pageTitle());
    EXPECT_EQ(view->pageTitle()->text(), QStringLiteral("Диктовка"));
    ASSERT_TRUE(view->pageSubtitleLabel());
    EXPECT_EQ(view->pageSubtitleLabel()->text(),
              QStringLiteral("Настройте клавиши для обычной диктовки и голосовых команд."));
    QStringList body;
    for (QLabel* l : view->pageBody()->findChildren<QLabel*>()) body << l->text();
    // The recognition card with the selection line; the models card starts closed.
    EXPECT_TRUE(body.contains("Модель распознавания")) << body.join(" | ").toStdString();
    EXPECT_TRUE(body.contains("Выбрана: Быстрая")) << body.join(" | ").toStdString();
    EXPECT_FALSE(body.contains("Нет моделей для удаления"));
    const QImage dictation = view->grab().toImage();
    ASSERT_EQ(dictation.width(), 1040);
    // Without a window the same model draws the same picture.
    const std::unique_ptr<QWidget> snapshot = ctl().snapshotContent(st());
    snapshot->resize(view->size());
    EXPECT_EQ(snapshot->grab().toImage().convertToFormat(QImage::Format_RGB32),
              dictation.convertToFormat(QImage::Format_RGB32));

    ctl().showStatistics();
    ASSERT_TRUE(view->statisticsPage());
    EXPECT_EQ(view->pageTitle(), nullptr) << "the statistics page has no header";
}

TEST_F(PrefsWindowFixture, APickedPlaceIsReadBackFromItsOwner) {
    ctl().show(PrefsTab::home);
    ctl().pickPresence(PresenceStyle::dropBottomLeft);
    ctl().pickPresence(PresenceStyle::dropBottomLeft);
    EXPECT_EQ(owners.writes, (QStringList{"presence=dropBottomLeft", "presence=dropBottomLeft"}));
    EXPECT_EQ(st().presence(), PresenceStyle::dropBottomLeft);
    // The model shows what the store holds afterwards, not the click as such.
    owners.storeHolds = PresenceStyle::barIcon;
    ctl().pickPresence(PresenceStyle::drop);
    EXPECT_EQ(owners.writes.last(), QStringLiteral("presence=drop"));
    EXPECT_EQ(st().presence(), PresenceStyle::barIcon);
}

TEST_F(PrefsWindowFixture, TheViewStateOutlivesPageSwitchesAndClosing) {
    ctl().show(PrefsTab::history);
    PrefsView* view = ctl().host();
    EXPECT_FALSE(view->homeDictationPickerOpen || view->homeCommandPickerOpen || view->showDictationHistory ||
                 view->showClipboardHistory || view->showStayAwakeLimits || view->showMeetingAudioHelp);
    EXPECT_TRUE(view->dictationHistoryQuery.isEmpty() && view->clipboardHistoryQuery.isEmpty());
    view->showClipboardHistory = true;
    view->clipboardHistoryQuery = QStringLiteral("счёт");
    view->showMeetingAudioHelp = true;
    st().setTab(PrefsTab::meetings);
    ctl().showStatistics();
    ctl().window()->close();
    ctl().show(PrefsTab::history);
    EXPECT_EQ(ctl().host(), view);
    EXPECT_TRUE(view->showClipboardHistory);
    EXPECT_EQ(view->clipboardHistoryQuery, QStringLiteral("счёт"));
    EXPECT_TRUE(view->showMeetingAudioHelp);
    EXPECT_FALSE(view->showDictationHistory);
}
