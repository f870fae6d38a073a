#include "settings/home/PrefsHomeCards.h"

#include "TestEnvironment.h"
#include "settings/home/PrefsHomePage.h"
#include "settings/meetings/PrefsMeetingsPage.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/window/PrefsOwnersTestSupport.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"
#include "ui/AppPalette.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

QString titles(const std::vector<HomeKeyOption>& options) {
    QStringList out;
    for (const HomeKeyOption& o : options)
        out << o.title + (o.checked ? QStringLiteral("✓") : QString()) + (o.enabled ? QString() : QStringLiteral("×"));
    return out.join(QStringLiteral(", "));
}

TEST(HomeKeyOptions, PickerListsCheckTheShownKeyAndTheCommandListBarsTheDictationKey) {
    test::TestEnvironment env;
    // Fn is not offered on this desktop; the list keeps the order of the hotkey list.
    EXPECT_EQ(homeHotkeyCodes(), (std::vector<qint64>{54, 61, 60, 55}));
    const struct {
        const char* name;
        qint64 key;
        bool command;
        qint64 dictation, commandKey;
        const char* rows;
    } cases[] = {
        {"dictation list disables nothing, and names what the command key costs", 54, false, 54, 61,
         "правый Ctrl✓, правый Alt — сейчас у команд, команды останутся без клавиши, правый Shift, левый Ctrl"},
        {"command list: the dictation key's row cannot be chosen and says why", 61, true, 54, 61,
         "правый Ctrl — занята диктовкой×, правый Alt✓, правый Shift, левый Ctrl"},
        {"command key off: no row is checked", COMMAND_HOTKEY_OFF, true, 60, COMMAND_HOTKEY_OFF,
         "правый Ctrl, правый Alt, правый Shift — занята диктовкой×, левый Ctrl"},
        {"a stored Fn is checked nowhere, as it is not offered", 63, false, 63, 61,
         "правый Ctrl, правый Alt — сейчас у команд, команды останутся без клавиши, правый Shift, левый Ctrl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(homeKeyOptions(c.key, c.command, c.dictation, c.commandKey)), QString::fromUtf8(c.rows)) << c.name;
}

TEST(HomeFeatures, TilesFollowTheModel) {
    test::TestEnvironment env;
    PrefsState st;
    st.setDictationKey(54);
    const struct {
        const char* name;
        qint64 polishKey;
        bool polishOn, gestureAvailable, gestureOn;
        HomeFeature feature;
        const char* detail;
        bool on, enabled;
        const char* tooltip;
    } cases[] = {
        {"no polish key: correction off and disabled, even with polish on", POLISH_HOTKEY_OFF, true, true, false,
         HomeFeature::correction, "Нет активной клавиши исправления", false, false, "Нет активной клавиши исправления"},
        {"a polish key names itself", 60, true, true, false, HomeFeature::correction, "Нажмите правый Shift", true, true,
         "Нажмите правый Shift"},
        {"double press available: the detail names the dictation key", 60, false, true, true, HomeFeature::meetings,
         "Запуск: дважды правый Ctrl", true, true, "Запуск: дважды правый Ctrl"},
        {"no double press: the menu text, disabled, the unavailable tooltip", 60, false, false, true,
         HomeFeature::meetings, "Запуск из меню Ondrix", true, false,
         "Для этой клавиши диктовки двойное нажатие недоступно. Запись можно начать из меню Ondrix."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        st.setPunctuationKey(c.polishKey);
        st.setPunctuationEnabled(c.polishOn);
        st.setMeetingGestureAvailable(c.gestureAvailable);
        st.setMeetingGestureEnabled(c.gestureOn);
        const HomeFeatureModel m = homeFeature(c.feature, st);
        EXPECT_EQ(m.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(m.on, c.on);
        EXPECT_EQ(m.enabled, c.enabled);
        EXPECT_EQ(m.tooltip(), QString::fromUtf8(c.tooltip));
    }
    EXPECT_EQ(homeFeature(HomeFeature::meetings, st).toggleLabel, QStringLiteral("Запуск записи двойным нажатием"));
    EXPECT_EQ(homeFeature(HomeFeature::clipboard, st).toggleLabel, QStringLiteral("История буфера обмена"));
}

class HomeCardsTest : public ::testing::Test {
protected:
    HomeCardsTest() {
        AppPalette::setDark(false);
        ctl.show(PrefsTab::home);
    }
    ~HomeCardsTest() override {
        if (ctl.window()) ctl.window()->hide();
    }
    PrefsState& st() { return ctl.state(); }
    PrefsView& view() { return *ctl.host(); }
    PrefsHomePage* home() { return dynamic_cast<PrefsHomePage*>(view().pageBody()); }
    PrefsVoiceCard* voice() { return home()->voiceCard(); }
    PrefsToolsSection* tools() { return home()->tools(); }

    test::TestEnvironment env;
    test::FakeOwners owners;
    PrefsWindow ctl{owners};
};

TEST_F(HomeCardsTest, KeyPickersOpenBelowTheFaceAndCloseAfterAPick) {
    ASSERT_TRUE(home());
    PrefsKeyFace* dictation = voice()->face(false);
    EXPECT_EQ(dictation->text(), QStringLiteral("правый Ctrl"));
    EXPECT_EQ(dictation->accessibleName(), QStringLiteral("Изменить клавишу: Голос в текст"));
    EXPECT_EQ(dictation->width(), 228);

    dictation->click();
    EXPECT_TRUE(view().homeDictationPickerOpen);
    EXPECT_FALSE(view().homeCommandPickerOpen);
    PrefsKeyPopover* popover = voice()->popover(false);
    ASSERT_TRUE(popover && popover->isVisible());
    EXPECT_EQ(popover->offEntry(), nullptr) << "the dictation key cannot be switched off";
    EXPECT_GE(popover->y(), dictation->mapToGlobal(QPoint(0, dictation->height())).y());
    EXPECT_GE(popover->option(61)->width(), 180);

    popover->option(61)->click();
    EXPECT_EQ(owners.writes.last(), QStringLiteral("dictationKey=61"));
    EXPECT_FALSE(view().homeDictationPickerOpen);
    EXPECT_EQ(voice()->popover(false), nullptr);
    EXPECT_EQ(dictation->text(), QStringLiteral("правый Alt"));
    // The meeting tile names the new key at once.
    EXPECT_EQ(tools()->tile(HomeFeature::meetings)->model().detail, QStringLiteral("Запуск: дважды правый Alt"));

    // The key already set is stored again.
    dictation->click();
    voice()->popover(false)->option(61)->click();
    EXPECT_EQ(owners.writes.filter(QStringLiteral("dictationKey=61")).size(), 2);

    // The command list: the dictation key's row is shown but cannot be chosen; off is last.
    PrefsKeyFace* command = voice()->face(true);
    command->click();
    EXPECT_TRUE(view().homeCommandPickerOpen);
    popover = voice()->popover(true);
    ASSERT_TRUE(popover && popover->offEntry());
    EXPECT_FALSE(popover->option(61)->isEnabled());
    popover->option(61)->click();
    EXPECT_TRUE(view().homeCommandPickerOpen) << "a disabled row does nothing";
    popover->offEntry()->click();
    EXPECT_EQ(owners.writes.last(), QStringLiteral("commandKey=-1"));
    EXPECT_FALSE(view().homeCommandPickerOpen);
    EXPECT_EQ(command->text(), settingsHotkeyTitle(COMMAND_HOTKEY_OFF));

    // Dismissed from outside: the flag goes back, nothing is picked.
    const qsizetype writes = owners.writes.size();
    command->click();
    voice()->popover(true)->close();
    EXPECT_FALSE(view().homeCommandPickerOpen);
    EXPECT_EQ(owners.writes.size(), writes);

    // A stored Fn, which the list does not offer, keeps its title on the face.
    owners.dictation = 63;
    ctl.refreshKeys();
    EXPECT_EQ(dictation->text(), settingsHotkeyTitle(63));
    EXPECT_NE(dictation->text(), settingsHotkeyTitle(COMMAND_HOTKEY_OFF));
}

TEST_F(HomeCardsTest, VoiceRowsLeadToTheDictationPage) {
    for (bool command : {false, true}) {
        st().setTab(PrefsTab::home);
        voice()->rowButton(command)->click();
        EXPECT_EQ(st().tab(), PrefsTab::dictation);
    }
}

TEST_F(HomeCardsTest, SwitchesWriteTheOppositeOfWhatTheyShowEvenOnAStalePage) {
    // Each owner was flipped behind the page's back (the status menu does that): the page still
    // shows the old value, and a press means the other one of those.
    const struct {
        const char* name;
        std::function<PrefsSwitch*(PrefsToolsSection&)> toggle;
        std::function<void(test::FakeOwners&, bool)> setOwner;
        const char* write;
    } cases[] = {
        {"clipboard", [](PrefsToolsSection& t) { return t.tile(HomeFeature::clipboard)->toggle(); },
         [](test::FakeOwners& o, bool on) { o.clipboardOn = on; }, "clipboard=%1"},
        {"correction", [](PrefsToolsSection& t) { return t.tile(HomeFeature::correction)->toggle(); },
         [](test::FakeOwners& o, bool on) { o.polishOn = on; }, "polish=%1"},
        {"meetings", [](PrefsToolsSection& t) { return t.tile(HomeFeature::meetings)->toggle(); },
         [](test::FakeOwners& o, bool on) { o.gestureOn = on; }, "gesture=%1"},
        {"selection", [](PrefsToolsSection& t) { return t.tile(HomeFeature::selection)->toggle(); },
         [](test::FakeOwners& o, bool on) { o.quickActions = on; }, "quickActions=%1"},
        {"layout", [](PrefsToolsSection& t) { return t.layoutSwitch(); },
         [](test::FakeOwners& o, bool on) { o.layout = on; }, "layout=%1"},
    };
    for (const auto& c : cases) {
        for (bool shown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (shown ? " shown on" : " shown off"));
            c.setOwner(owners, shown);
            ctl.refresh();
            PrefsSwitch* sw = c.toggle(*tools());
            ASSERT_TRUE(sw);
            ASSERT_EQ(sw->on(), shown);
            c.setOwner(owners, !shown);
            owners.writes.clear();

            sw->write(shown);
            EXPECT_TRUE(owners.writes.isEmpty()) << "writing what it shows does nothing";
            sw->click();
            EXPECT_EQ(owners.writes.join(", "), QString::fromUtf8(c.write).arg(!shown));
            EXPECT_EQ(sw->on(), !shown);
            EXPECT_EQ(sw->isChecked(), !shown);
        }
    }
}

TEST_F(HomeCardsTest, SwitchesTheirOwnersRefuseStayWhereTheyWere) {
    // No polish key: the correction switch is drawn off and cannot be pressed.
    owners.polish = std::nullopt;
    owners.polishOn = true;
    // No double press for right Shift.
    owners.dictation = 60;
    owners.gestureOn = true;
    ctl.refresh();
    PrefsSwitch* correction = tools()->tile(HomeFeature::correction)->toggle();
    EXPECT_FALSE(correction->on());
    EXPECT_FALSE(correction->isEnabled());
    PrefsSwitch* meetings = tools()->tile(HomeFeature::meetings)->toggle();
    EXPECT_FALSE(meetings->isEnabled());
    EXPECT_EQ(meetings->toolTip(),
              QStringLiteral("Для этой клавиши диктовки двойное нажатие недоступно. Запись можно начать из меню Ondrix."));
    owners.writes.clear();
    correction->click();
    ctl.toggleMeetingGesture();
    EXPECT_TRUE(owners.writes.isEmpty());
    EXPECT_TRUE(meetings->on());

    // The layout row goes with the availability; a press on a row left from an older refresh
    // asks again and does nothing.
    ASSERT_TRUE(tools()->layoutSwitch());
    owners.typingTools = false;
    tools()->layoutSwitch()->click();
    EXPECT_TRUE(owners.writes.isEmpty());
    EXPECT_TRUE(tools()->layoutSwitch()->on());
    ctl.refreshHomeSettings();
    EXPECT_EQ(tools()->layoutSwitch(), nullptr);
}

TEST_F(HomeCardsTest, SwitchesAreCheckableButtonsForAssistiveTechnologies) {
    PrefsSwitch* sw = tools()->tile(HomeFeature::meetings)->toggle();
    owners.gestureOn = true;
    ctl.refreshHomeSettings();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(sw);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Запуск записи двойным нажатием"));
    EXPECT_TRUE(a->state().checkable);
    EXPECT_TRUE(a->state().checked);
    owners.gestureOn = false;
    ctl.refreshHomeSettings();
    EXPECT_FALSE(a->state().checked);
}

TEST_F(HomeCardsTest, ARailPressOnThePageShownRunsTheLayoutCallbackTwice) {
    int layouts = 0;
    st().onLayout = [&layouts] { ++layouts; };
    view().railRow(PrefsTab::home)->setFocus();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(view().railRow(PrefsTab::home), &space);
    EXPECT_EQ(layouts, 2);
    EXPECT_EQ(st().tab(), PrefsTab::home);
    EXPECT_TRUE(home());
    st().onLayout = {};
}

TEST_F(HomeCardsTest, OffscreenRenderWithTheCommandPopoverOpen) {
    owners.polish = std::nullopt;
    ctl.refresh();
    QWidget* window = ctl.window();
    window->resize(1040, 1200);
    view().resize(1040, 1200);
    QApplication::processEvents();
    voice()->face(true)->click();
    PrefsKeyPopover* popover = voice()->popover(true);
    ASSERT_TRUE(popover);
    QImage img = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    {
        QPainter p(&img);
        p.drawImage(window->mapFromGlobal(popover->pos()), popover->grab().toImage());
    }
    if (const QByteArray dir = qgetenv("MURMELO_SCREENSHOT_DIR"); !dir.isEmpty())
        img.save(QString::fromLocal8Bit(dir) + QStringLiteral("/home-command-popover.png"));
    // The popover's surface covers the page under the face.
    const QPoint under = window->mapFromGlobal(popover->option(54)->mapToGlobal(popover->option(54)->rect().center()));
    const QPoint beside = under + QPoint(0, -popover->option(54)->height() * 4);
    EXPECT_NE(img.pixelColor(under), img.pixelColor(beside));
    popover->close();
}

}  // namespace

// Typing polish and the transcript polish need the local corrector: without one both switches
// rest, off, with the reason on their rows, and a press switches nothing on; with one both work.
TEST_F(HomeCardsTest, PolishSwitchesRestWithTheReasonWhileNoCorrectorCanStart) {
    bool audioHelp = false;
    PrefsMeetingsPage meetings(st(), ctl, audioHelp, Water{false, true});
    const QString reason = QStringLiteral("Недоступно: в этой сборке нет локального корректора");
    owners.polishOn = false;
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "corrector installed" : "no corrector");
        owners.correctorMissing = installed ? QString() : reason;
        env.defaults().set(QStringLiteral("meetingPolish"), false);
        ctl.refresh();
        PrefsFeatureTile* tile = tools()->tile(HomeFeature::correction);
        EXPECT_EQ(tile->toggle()->isEnabled(), installed);
        EXPECT_EQ(tile->detailLabel()->text() == reason, !installed);
        EXPECT_EQ(meetings.polishSwitch()->isEnabled(), installed);
        EXPECT_EQ(meetings.polishRow()->detailLabel()->text() == reason, !installed);

        owners.writes.clear();
        ctl.toggleHomePunctuation();
        ctl.toggleMeetingPolish();
        EXPECT_EQ(owners.writes.contains("polish=1"), installed);
        EXPECT_EQ(tile->toggle()->on(), installed);
        EXPECT_EQ(env.defaults().object(QStringLiteral("meetingPolish")), std::optional<QVariant>(installed));
    }
}
