// Where a finished screen reply goes: straight into the focused field of the application it
// was made for, or into the result card, from which the user inserts or copies it. A reply
// never lands in an application it was not made for.
#include "Desk.h"

#include "ai/CloudActionHistory.h"
#include "ai/CloudResultWindow.h"
#include "reply/QuickReplyPreviewController.h"
#include "reply/ScreenReplyCoordinator.h"
#include "reply/ScreenReplyDeliveryDecision.h"
#include "input/TextWriteTrace.h"
#include "settings/dictation/PrefsKeysCard.h"
#include "settings/window/PrefsOwnersTestSupport.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"
#include "stats/MonthlyStats.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

const QString REPLY = QStringLiteral("Буду завтра в 10");

struct ScreenReplyDelivery : ::testing::Test {
    e2e::Desk desk;
    CloudActionHistory history{Defaults::shared()};
    CloudResultWindow& card = CloudResultWindow::shared();
    e2e::Field field;
    qint32 target = 0;

    ScreenReplyDelivery() {
        card.useHistory(&history);
        desk.setting(QStringLiteral("textWriteTrace"), true);
        desk.copy(QStringLiteral("буфер пользователя"));
        field = desk.open(QStringLiteral("org.kde.kate"), QStringLiteral("Ответ: "));
        target = qint32(desk.desktop.app(QStringLiteral("org.kde.kate"))->identity.pid);
    }
    ~ScreenReplyDelivery() override {
        card.close();
        card.useHistory(nullptr);
    }

    static QuickReplyResult result(bool needsConfirmation = false) {
        QuickReplyResult r;
        r.actionTitle = QStringLiteral("Ответ Ивану");
        r.reply = REPLY;
        r.needsConfirmation = needsConfirmation;
        return r;
    }
    int writes(TextWriteOrigin origin) const {
        return desk.logCount(QStringLiteral("BEGIN origin=") + rawValue(origin) + QStringLiteral(" "));
    }
    qint64 quickReplies() const { return MonthlyStats::snapshot().record.quickReplies; }
};

TEST_F(ScreenReplyDelivery, AnOrdinaryFieldOfTheTargetTakesTheReplyAtOnce) {
    const qint64 counted = quickReplies();
    ScreenReplyCoordinator::shared().deliver(result(), target, QStringLiteral("Почта"));
    EXPECT_EQ(desk.logCount(QStringLiteral("Ответ на экран: вставляю сразу в поле — ")), 1);
    desk.wait(3);
    EXPECT_EQ(writes(TextWriteOrigin::screenReply), 1);
    EXPECT_EQ(desk.pastesPosted(), 1);
    EXPECT_EQ(field->value, QStringLiteral("Ответ: ") + REPLY);
    EXPECT_EQ(desk.clipboardText(), QStringLiteral("буфер пользователя"));
    EXPECT_FALSE(card.isVisible());
    EXPECT_EQ(quickReplies(), counted);  // only the card's road counts
}

TEST_F(ScreenReplyDelivery, APasswordFieldGetsTheCardWithoutAnInsertButton) {
    desk.focus(QStringLiteral("org.kde.kate"), desk.desktop.addField(QStringLiteral("org.kde.kate"), AXNames::secureTextFieldRole));
    ScreenReplyCoordinator::shared().deliver(result(), target, std::nullopt);
    desk.wait(3);
    EXPECT_TRUE(desk.logHas(QStringLiteral("Ответ на экран: предпросмотр — фокус в парольном поле")));
    EXPECT_EQ(desk.pastesPosted(), 0);
    EXPECT_EQ(writes(TextWriteOrigin::screenReply), 0);
    ASSERT_TRUE(card.isVisible());
    EXPECT_EQ(card.state().title, QStringLiteral("Ответ Ивану"));
    EXPECT_EQ(card.state().meta, QStringLiteral("Ondrix"));
    EXPECT_FALSE(card.state().showsPrimaryAction);
    EXPECT_TRUE(card.state().showsSecondaryCopy);
}

TEST_F(ScreenReplyDelivery, InsertFromTheCardPastesIntoTheTargetAfterActivating) {
    ScreenReplyAutoInsertPolicy::setEnabled(false);
    const qint64 counted = quickReplies();
    ScreenReplyCoordinator::shared().deliver(result(), target, QStringLiteral("Почта"));
    EXPECT_TRUE(desk.logHas(QStringLiteral("Ответ на экран: предпросмотр — настройка выключена")));
    ASSERT_TRUE(card.isVisible());
    EXPECT_TRUE(card.state().showsPrimaryAction);
    EXPECT_EQ(card.state().meta, QStringLiteral("Почта"));
    EXPECT_EQ(quickReplies(), counted + 1);

    // The user looked elsewhere meanwhile; insert brings the target back first.
    desk.open(QStringLiteral("org.gnome.gedit"));
    card.perform(CloudResultAction::primary);
    EXPECT_TRUE(desk.logHas(QStringLiteral("Quick Reply: пользователь подтвердил вставку (16 симв.)")));
    desk.wait(QuickReplyPreviewController::insertDelay - 0.01);
    EXPECT_EQ(desk.pastesPosted(), 0);
    desk.wait(3);
    EXPECT_EQ(writes(TextWriteOrigin::quickReply), 1);
    EXPECT_EQ(field->value, QStringLiteral("Ответ: ") + REPLY);
    EXPECT_EQ(desk.clipboardText(), QStringLiteral("буфер пользователя"));
}

// Nothing is typed anywhere when the target cannot take the reply: it is on the clipboard,
// once in the history, and the card says why.
TEST_F(ScreenReplyDelivery, ATargetThatIsGoneOrStaysBehindGetsTheReplyOnTheClipboard) {
    struct Row {
        const char* name;
        std::function<void(e2e::Desk&)> meanwhile;
        QString cardText;
        QString logLine;
    } rows[] = {
        {"quit",
         [](e2e::Desk& d) { d.desktop.quit(QStringLiteral("org.kde.kate")); },
         QStringLiteral("Приложение, куда отвечали, закрыто. Ответ скопирован в буфер — вставьте вручную."),
         QStringLiteral("Ответ: приложение-адресат исчезло (pid ")},
        {"activation refused",
         [](e2e::Desk& d) {
             d.desktop.app(QStringLiteral("org.kde.kate"))->refusesActivation = true;
             d.open(QStringLiteral("org.gnome.gedit"));
         },
         QStringLiteral("Приложение, куда отвечали, не вышло вперёд. Ответ скопирован в буфер — вставьте вручную."),
         QStringLiteral("Ответ: приложение-адресат не впереди (pid ")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        e2e::Desk& d = desk;
        d.focus(QStringLiteral("org.kde.kate"));
        d.desktop.app(QStringLiteral("org.kde.kate"))->refusesActivation = false;
        QuickReplyPreviewController::shared().showResult(result(true), target, std::nullopt);
        ASSERT_TRUE(card.state().showsPrimaryAction);
        r.meanwhile(d);
        const e2e::Field other = d.focusedField();
        const QString otherBefore = other ? other->value : QString();
        card.perform(CloudResultAction::primary);
        d.wait(3);
        EXPECT_EQ(d.pastesPosted(), 0);
        EXPECT_EQ(field->value, QStringLiteral("Ответ: "));
        if (other) {
            EXPECT_EQ(other->value, otherBefore);
        }
        EXPECT_EQ(d.clipboardText(), REPLY);
        EXPECT_EQ(std::count_if(d.clipboardHistory().begin(), d.clipboardHistory().end(),
                                [](const ClipItem& i) { return i.text == REPLY; }),
                  1);
        EXPECT_TRUE(d.logHas(r.logLine));
        ASSERT_TRUE(card.isVisible());
        EXPECT_EQ(card.state().incoming, r.cardText);
        EXPECT_FALSE(card.state().showsSettings);
        card.close();
    }
}

// The selected text is what the user answered: both roads put the reply after it, and a field
// that keeps its selection gets the card (or the clipboard) rather than a paste over it.
TEST_F(ScreenReplyDelivery, TheSelectedMessageStaysAndTheReplyGoesAfterIt) {
    const QString message = QStringLiteral("Иван: сможешь завтра в 10?");
    struct Row {
        const char* name;
        bool throughCard;
        bool fieldKeepsSelection;
    } rows[] = {
        {"at once", false, false},
        {"at once, selection stuck", false, true},
        {"from the card", true, false},
        {"from the card, selection stuck", true, true},
    };
    // A message area of several lines.
    field->role = QStringLiteral("AXTextArea");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        field->value = message + QStringLiteral("\n");
        field->select(0, message.size());
        field->ignoresSelectionWrites = r.fieldKeepsSelection;
        desk.copy(QStringLiteral("буфер пользователя"));
        const int pastes = desk.pastesPosted();
        ScreenReplyAutoInsertPolicy::setEnabled(!r.throughCard);
        ScreenReplyCoordinator::shared().deliver(result(), target, QStringLiteral("Почта"));
        if (r.throughCard) {
            ASSERT_TRUE(card.isVisible());
            card.perform(CloudResultAction::primary);
        }
        desk.wait(3);
        EXPECT_TRUE(field->value.startsWith(message)) << qPrintable(field->value);
        if (!r.fieldKeepsSelection) {
            // Set apart from the message, not glued to it: the question ends its line, so the
            // answer starts on the next.
            EXPECT_EQ(field->value, message + QLatin1Char('\n') + REPLY + QStringLiteral("\n"));
            EXPECT_EQ(desk.pastesPosted(), pastes + 1);
            EXPECT_EQ(desk.clipboardText(), QStringLiteral("буфер пользователя"));
            EXPECT_FALSE(card.isVisible());
        } else {
            EXPECT_EQ(field->value, message + QStringLiteral("\n"));
            EXPECT_EQ(desk.pastesPosted(), pastes);
            ASSERT_TRUE(card.isVisible());
            if (r.throughCard) {
                EXPECT_EQ(desk.clipboardText(), REPLY);
                EXPECT_TRUE(card.state().incoming.startsWith(QStringLiteral("В поле выделен текст")));
            } else {
                EXPECT_TRUE(desk.logHas(QStringLiteral("Ответ на экран: предпросмотр — в поле выделен текст, и снять "
                                                       "выделение не вышло")));
                EXPECT_TRUE(card.state().warning.contains(QStringLiteral("снять выделение не вышло")));
                EXPECT_TRUE(card.state().showsPrimaryAction);
            }
        }
        card.close();
    }
}

// A one-line field (a find entry) holds no line break: where a text area would start the reply
// on a new line, and where the reply has lines of its own, it gets single spaces.
TEST_F(ScreenReplyDelivery, AOneLineFieldGetsTheReplyWithoutLineBreaks) {
    const QString message = QStringLiteral("Иван: сможешь завтра в 10?");
    for (const bool throughCard : {false, true}) {
        SCOPED_TRACE(throughCard ? "from the card" : "at once");
        field->value = message;
        field->select(message.size(), 0);
        ScreenReplyAutoInsertPolicy::setEnabled(!throughCard);
        QuickReplyResult r = result();
        r.reply = QStringLiteral("Да.\n\nБуду в 10");
        ScreenReplyCoordinator::shared().deliver(r, target, QStringLiteral("Почта"));
        if (throughCard) {
            ASSERT_TRUE(card.isVisible());
            card.perform(CloudResultAction::primary);
        }
        desk.wait(3);
        EXPECT_EQ(field->value, message + QStringLiteral(" Да. Буду в 10"));
        card.close();
    }
}

// The settings window's switch is the reply's own setting: off, a ready reply waits in the card.
TEST_F(ScreenReplyDelivery, TheSettingsSwitchDecidesBetweenTheFieldAndTheCard) {
    // The reply's setting through its real owner; the rest of the window as plain values.
    struct Owners : test::FakeOwners {
        bool screenReplyAutoInsert() override { return ScreenReplyAutoInsertPolicy::isEnabled(); }
        void setScreenReplyAutoInsert(bool on) override { ScreenReplyAutoInsertPolicy::setEnabled(on); }
    } owners;
    PrefsWindow prefs(owners);
    ScopedService<PrefsWindow> prefsScope(prefs);
    prefs.show(PrefsTab::dictation);
    PrefsSwitch* toggle = nullptr;
    for (QWidget* child : prefs.host()->pageBody()->findChildren<QWidget*>())
        if (auto* group = dynamic_cast<PrefsReplyInsertGroup*>(child)) toggle = group->toggle();
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->on());  // never written: on

    toggle->click();
    EXPECT_FALSE(toggle->on());
    EXPECT_FALSE(ScreenReplyAutoInsertPolicy::isEnabled());
    EXPECT_EQ(desk.logCount(QStringLiteral("Ответ на экран: вставка сразу в поле выключена")), 1);
    ScreenReplyCoordinator::shared().deliver(result(), target, QStringLiteral("Почта"));
    desk.wait(3);
    EXPECT_TRUE(desk.logHas(QStringLiteral("Ответ на экран: предпросмотр — настройка выключена")));
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(field->value, QStringLiteral("Ответ: "));
    card.close();

    toggle->click();
    EXPECT_TRUE(ScreenReplyAutoInsertPolicy::isEnabled());
    EXPECT_EQ(desk.logCount(QStringLiteral("Ответ на экран: вставка сразу в поле включена")), 1);
    ScreenReplyCoordinator::shared().deliver(result(), target, QStringLiteral("Почта"));
    desk.wait(3);
    EXPECT_EQ(field->value, QStringLiteral("Ответ: ") + REPLY);
    if (prefs.window()) prefs.window()->hide();
}

TEST_F(ScreenReplyDelivery, CopyFromTheCardPutsTheReplyOnTheClipboard) {
    QuickReplyPreviewController::shared().showResult(result(), target, std::nullopt);
    card.perform(CloudResultAction::copy);
    EXPECT_EQ(desk.clipboardText(), REPLY);
    EXPECT_TRUE(desk.logHas(QStringLiteral("Ответ: скопирован пользователем (16 симв.)")));
    EXPECT_FALSE(card.isVisible());
    desk.wait(3);
    EXPECT_EQ(desk.pastesPosted(), 0);
}

}  // namespace
