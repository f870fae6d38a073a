#include "settings/history/PrefsHistoryPage.h"
#include "settings/meetings/PrefsMeetingsPage.h"

#include "TestEnvironment.h"
#include "settings/history/PrefsHistoryRows.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/window/PrefsOwnersTestSupport.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/window/PrefsWindow.h"
#include "ui/AlertPresenter.h"
#include "ui/AlertsTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QScrollArea>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace murmelo;

namespace {

using test::AnsweringAlerts;

struct PagesFixture : ::testing::Test {
    PagesFixture() {
        owners.clips = {{"a", "Alpha", 0, false}, {"b", "Bob", 0, true}, {"c", "Cut", 0, false}, {"d", "Data", 0, true}};
        ctl.show(PrefsTab::history);
    }
    ~PagesFixture() override {
        if (ctl.window()) ctl.window()->hide();
    }
    PrefsState& st() { return ctl.state(); }
    PrefsHistoryPage& history() {
        if (!historyPage)
            historyPage = std::make_unique<PrefsHistoryPage>(
                st(), ctl, PrefsHistoryViewState{showDictation, showClipboard, dictationQuery, clipboardQuery}, w);
        historyPage->resize(780, 900);
        return *historyPage;
    }
    QStringList listed() {
        QStringList out;
        for (PrefsClipboardRow* row : history().clipboardRows()) out << row->item().text;
        return out;
    }
    PrefsClipboardRow* row(const char* text) {
        for (PrefsClipboardRow* r : history().clipboardRows())
            if (r->item().text == QString::fromUtf8(text)) return r;
        throw std::runtime_error(std::string("no row ") + text);
    }
    QVariant defaultsValue(const char* key) { return env.defaults().object(QString::fromUtf8(key)).value_or(QVariant()); }
    QStringList stored() {
        QStringList out;
        for (const ClipItem& c : owners.clips) out << c.text;
        return out;
    }

    test::TestEnvironment env;
    test::FakeOwners owners;
    AnsweringAlerts alerts;
    ScopedService<AlertPresenter> alertsScope{alerts};
    PrefsWindow ctl{owners};
    Water w{false, true};
    bool showDictation = false, showClipboard = false, audioHelp = false;
    QString dictationQuery, clipboardQuery;
    std::unique_ptr<PrefsHistoryPage> historyPage;
};

}  // namespace

TEST_F(PagesFixture, ClipboardCardListsPinnedFirstSearchesAndSizesItsList) {
    PrefsHistoryPage& page = history();
    EXPECT_FALSE(page.clipboardList()->isVisibleTo(&page));
    EXPECT_EQ(page.clipboardCountRow()->titleLabel()->text(), QStringLiteral("Фрагментов в истории: 4"));
    EXPECT_EQ(page.clipboardShowPill()->model.title, QStringLiteral("Показать"));
    page.clipboardShowPill()->click();
    EXPECT_TRUE(showClipboard);
    EXPECT_EQ(page.clipboardShowPill()->model.title, QStringLiteral("Скрыть"));
    EXPECT_EQ(page.clipboardShowPill()->model.icon, QStringLiteral("chevron.up"));
    EXPECT_EQ(listed(), (QStringList{"Bob", "Data", "Alpha", "Cut"}));
    EXPECT_EQ(page.clipboardScroll()->height(), 264);
    EXPECT_EQ(page.clipboardMatchesText(), QStringLiteral("4 / 50"));

    page.clipboardSearch()->edit()->setText(QStringLiteral("  a "));
    emit page.clipboardSearch()->edit()->textEdited(QStringLiteral("  a "));
    EXPECT_EQ(clipboardQuery, QStringLiteral("  a "));
    EXPECT_EQ(listed(), (QStringList{"Data", "Alpha"}));
    EXPECT_EQ(page.clipboardMatchesText(), QStringLiteral("2 / 50"));
    EXPECT_EQ(page.clipboardScroll()->height(), 132);
    EXPECT_EQ(page.clipboardCountRow()->titleLabel()->text(), QStringLiteral("Фрагментов в истории: 4")) << "all, not the matches";

    emit page.clipboardSearch()->edit()->textEdited(QStringLiteral("нет такого"));
    EXPECT_EQ(page.clipboardEmptyTexts(), QStringList{"Ничего не найдено"});
    EXPECT_EQ(page.clipboardScroll()->height(), 88);
    emit page.clipboardSearch()->edit()->textEdited(QString());

    // The list follows the history: pin and delete re-read the owner.
    for (auto [count, height] : std::vector<std::pair<int, int>>{{0, 88}, {1, 66}, {5, 330}, {8, 330}}) {
        owners.clips.clear();
        for (int i = 0; i < count; ++i) owners.clips.push_back({QString::number(i), QString::number(i), 0, false});
        owners.clipsChanged();
        EXPECT_EQ(page.clipboardScroll()->height(), height) << count;
        EXPECT_EQ(page.clipboardRows().size(), count) << listed().join(",").toStdString();
    }
    EXPECT_EQ(page.clipboardEmptyTexts(), QStringList()) << "entries are listed";
    owners.clips.clear();
    owners.clipsChanged();
    EXPECT_EQ(page.clipboardEmptyTexts(), (QStringList{"История пока пуста", "Скопированный текст появится здесь."}));
    EXPECT_TRUE(page.clipboardList()->isVisibleTo(&page)) << "an open list stays open when it empties";
    EXPECT_FALSE(page.clipboardShowPill()->isEnabled());
    EXPECT_FALSE(page.clipboardClearPill()->isEnabled());
}

TEST_F(PagesFixture, RowButtonsPinDeleteAndTheListKeepsItsOrder) {
    showClipboard = true;
    PrefsHistoryPage& page = history();
    row("Alpha")->pinButton()->click();
    EXPECT_EQ(listed(), (QStringList{"Alpha", "Bob", "Data", "Cut"}));
    page.clipboardRows()[0]->deleteButton()->click();
    EXPECT_EQ(listed(), (QStringList{"Bob", "Data", "Cut"}));
    EXPECT_EQ(stored(), (QStringList{"Bob", "Cut", "Data"}));
}

TEST_F(PagesFixture, ClearingTheClipboardAsksFirstAndOnlyTheFirstButtonActs) {
    PrefsHistoryPage& page = history();
    alerts.answer = 1;
    ctl.clearClipboardHistory();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Очистить историю буфера?"));
    EXPECT_EQ(alerts.shown[0].informative, QStringLiteral("Закреплённые (2) останутся."));
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList{"Очистить", "Отмена"}));
    EXPECT_EQ(stored().size(), 4) << "cancel changes nothing";

    alerts.answer = 0;
    page.clipboardClearPill()->click();
    EXPECT_EQ(stored(), (QStringList{"Bob", "Data"}));
    EXPECT_EQ(st().clipboardItems().size(), 2u);

    owners.clips = {{"x", "x", 0, false}};
    ctl.clearClipboardHistory();
    EXPECT_EQ(alerts.shown.last().informative, QStringLiteral("Все записи будут удалены."));
    owners.clips.clear();
    const auto asked = alerts.shown.size();
    ctl.clearClipboardHistory();
    EXPECT_EQ(alerts.shown.size(), asked) << "nothing to delete, no dialog";
}

TEST_F(PagesFixture, DictationCardShowsTenMatchesAndItsSwitchLogs) {
    for (int i = 0; i < 13; ++i) owners.history << QStringLiteral("фраза %1").arg(i);
    ctl.refresh();
    PrefsHistoryPage& page = history();
    EXPECT_EQ(page.dictationCountRow()->titleLabel()->text(), QStringLiteral("Фраз в истории: 13"));
    page.dictationShowPill()->click();
    EXPECT_EQ(page.dictationRows().size(), 10);
    EXPECT_EQ(page.dictationFooterText(), QStringLiteral("И ещё 3"));
    EXPECT_EQ(page.dictationMatchesText(), QStringLiteral("13 / 50"));
    emit page.dictationSearch()->edit()->textEdited(QStringLiteral("ФРАЗА 1"));
    EXPECT_EQ(page.dictationRows().size(), 4);
    EXPECT_EQ(page.dictationFooterText(), QString());
    emit page.dictationSearch()->edit()->textEdited(QStringLiteral("нет"));
    EXPECT_EQ(page.dictationFooterText(), QStringLiteral("Ничего не найдено"));

    page.dictationSwitch()->click();
    EXPECT_FALSE(owners.historyOn);
    EXPECT_FALSE(page.dictationSwitch()->on());
    EXPECT_TRUE(env.logContains(QStringLiteral("надиктовки: сохранение выключено")));
    EXPECT_EQ(page.dictationCountRow()->titleLabel()->text(), QStringLiteral("Фраз в истории: 13")) << "the phrases stay";

    // Clearing: cancel keeps everything, the first button empties the card.
    alerts.answer = 1;
    page.dictationClearPill()->click();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Очистить историю надиктовок?"));
    EXPECT_EQ(alerts.shown[0].informative,
              QStringLiteral("Из меню Ondrix пропадут последние 13 надиктовок. Это действие нельзя отменить."));
    EXPECT_EQ(owners.history.size(), 13);
    alerts.answer = 0;
    page.dictationClearPill()->click();
    EXPECT_EQ(page.dictationCountRow()->titleLabel()->text(), QStringLiteral("Фраз в истории: 0"));
    EXPECT_FALSE(page.dictationShowPill()->isEnabled());
    EXPECT_FALSE(page.dictationClearPill()->isEnabled());
    page.dictationClearPill()->click();
    EXPECT_EQ(alerts.shown.size(), 2) << "an empty history asks nothing";
}

TEST_F(PagesFixture, InsertPastesIntoTheRememberedApplicationOrCopiesWhenThereIsNone) {
    showClipboard = true;
    PrefsHistoryPage& page = history();
    ASSERT_TRUE(ctl.window()->isVisible());

    owners.pasteTarget = false;
    row("Cut")->insertButton()->click();
    EXPECT_TRUE(owners.writes.contains("copy Cut"));
    EXPECT_FALSE(owners.writes.contains("paste Cut"));
    EXPECT_TRUE(ctl.window()->isVisible()) << "the window stays to say why nothing was pasted";
    EXPECT_FALSE(page.clipboardNoteText().isEmpty());
    EXPECT_EQ(stored().first(), QStringLiteral("Cut"));

    owners.pasteTarget = true;
    row("Alpha")->insertButton()->click();
    EXPECT_FALSE(ctl.window()->isVisible());
    EXPECT_TRUE(owners.writes.contains("paste Alpha"));
    EXPECT_EQ(stored().first(), QStringLiteral("Alpha"));
    EXPECT_TRUE(page.clipboardNoteText().isEmpty());
    // Hidden, not closed: the page still follows the history.
    owners.clips.insert(owners.clips.begin(), ClipItem{"n", "Новый", 0, false});
    owners.clipsChanged();
    EXPECT_EQ(st().clipboardItems().front().text, QStringLiteral("Новый"));
}

TEST_F(PagesFixture, OffscreenRenderOfTheHistoryPage) {
    showClipboard = true;
    showDictation = true;
    owners.history = {QStringLiteral("первая\nфраза"), QStringLiteral("вторая")};
    ctl.refresh();
    PrefsHistoryPage& page = history();
    page.resize(780, page.sizeHint().height());
    const QImage image = page.grab().toImage();
    EXPECT_FALSE(image.isNull());
    for (PrefsClipboardRow* row : page.clipboardRows()) {
        EXPECT_GE(row->height(), 58);
        EXPECT_EQ(row->markerRect().isEmpty(), !row->item().pinned) << row->item().text.toStdString();
    }
    const auto rows = page.dictationRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->shownLines(), QStringList{"первая фраза"});
    EXPECT_EQ(rows[0]->height(), rows[0]->heightForWidth(rows[0]->width()));
}

TEST_F(PagesFixture, MeetingsPageWritesTheDefaultsAndReadsTheOwnersBack) {
    PrefsMeetingsPage page(st(), ctl, audioHelp, w);
    EXPECT_EQ(page.retentionPicker()->currentTitle(), QStringLiteral("30 дней")) << "nothing stored";
    EXPECT_TRUE(page.polishSwitch()->on()) << "nothing stored";

    // A hand-edited value shows the default and stays until a pick.
    env.defaults().set(QStringLiteral("meetingAudioDays"), QStringLiteral("x"));
    ctl.refresh();
    EXPECT_EQ(page.retentionPicker()->currentTitle(), QStringLiteral("30 дней"));
    EXPECT_EQ(defaultsValue("meetingAudioDays"), QVariant(QStringLiteral("x")));

    struct Pick {
        int index;
        qint64 stored;
        const char* log;
        const char* title;
    } picks[] = {
        {2, -1, "встречи: срок хранения аудио без ограничения", "хранить всегда"},
        {3, 0, "встречи: срок хранения аудио 0 дн", "удалять после расшифровки"},
        {0, 7, "встречи: срок хранения аудио 7 дн", "7 дней"},
    };
    for (const Pick& p : picks) {
        QMenu* menu = page.retentionPicker()->buildMenu();
        menu->actions()[p.index]->trigger();
        EXPECT_EQ(defaultsValue("meetingAudioDays").toLongLong(), p.stored) << p.log;
        EXPECT_NE(defaultsValue("meetingAudioDays").typeId(), QMetaType::QString);
        EXPECT_TRUE(env.logContains(QString::fromUtf8(p.log))) << p.log;
        EXPECT_EQ(page.retentionPicker()->currentTitle(), QString::fromUtf8(p.title));
    }

    page.polishSwitch()->click();
    EXPECT_EQ(defaultsValue("meetingPolish"), QVariant(false));
    EXPECT_FALSE(page.polishSwitch()->on());
    EXPECT_TRUE(env.logContains(QStringLiteral("встречи/полировка: выкл (человеком в настройках)")));
    page.polishSwitch()->click();
    EXPECT_TRUE(env.logContains(QStringLiteral("встречи/полировка: вкл (человеком в настройках)")));

    page.openPill()->click();
    EXPECT_TRUE(owners.writes.contains("openMeetings"));
    EXPECT_TRUE(ctl.window()->isVisible());

    page.resize(780, page.sizeHint().height());
    EXPECT_FALSE(page.grab().toImage().isNull());
    EXPECT_GE(page.retentionPicker()->width(), 225);
}

TEST_F(PagesFixture, MeetingGestureRowFollowsTheDictationKey) {
    PrefsMeetingsPage page(st(), ctl, audioHelp, w);
    EXPECT_TRUE(page.gestureRow()->toggle()->isEnabled());
    EXPECT_TRUE(page.gestureRow()->detailLabel()->text().startsWith(QStringLiteral("дважды ")));
    EXPECT_FALSE(page.gestureHint()->parentWidget()->isHidden());
    page.gestureRow()->toggle()->click();
    EXPECT_TRUE(owners.gestureOn);
    EXPECT_TRUE(page.gestureRow()->toggle()->on());

    owners.dictation = 60;  // no double press on this key
    ctl.refresh();
    EXPECT_FALSE(page.gestureRow()->toggle()->isEnabled());
    EXPECT_EQ(page.gestureRow()->detailLabel()->text(),
              QStringLiteral("Для этой клавиши диктовки двойное нажатие недоступно. Запись можно начать из меню Ondrix."));
    EXPECT_TRUE(page.gestureHint()->parentWidget()->isHidden());
    ctl.toggleMeetingGesture();
    EXPECT_TRUE(owners.gestureOn) << "refused while unavailable";

    // The audio help opens and closes; it starts closed.
    EXPECT_EQ(page.audioHelpChevron(), QStringLiteral("chevron.right"));
    EXPECT_TRUE(page.audioHelp()->parentWidget()->isHidden());
    page.audioHelpHeader()->click();
    EXPECT_EQ(page.audioHelpChevron(), QStringLiteral("chevron.down"));
    EXPECT_FALSE(page.audioHelp()->parentWidget()->isHidden());
    EXPECT_TRUE(page.audioHelp()->text().contains(QStringLiteral("монитора")));
    page.audioHelpHeader()->click();
    EXPECT_TRUE(page.audioHelp()->parentWidget()->isHidden());
}
