#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsSettingsRow.h"

#include "TestEnvironment.h"
#include "settings/window/PrefsWindow.h"
#include "ui/UiTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

using test::darkSettings;
using test::lightSettings;

using Opt = PrefsOption<int>;

// Types the text key by key, as the keyboard delivers it.
void keyClicks(QWidget* target, const QString& text) {
    for (QChar ch : text) {
        const int key = ch == u'-' ? Qt::Key_Minus : ch == u'"' ? Qt::Key_QuoteDbl : ch == u'\'' ? Qt::Key_Apostrophe : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

TEST(PrefsPickerTest, FaceTitleAndWhichValueAnItemPicks) {
    struct Case {
        const char* name;
        QList<Opt> options;
        int selected;
        const char* title;
        int item;        // the menu item chosen, counting only items
        int picked;
    } const cases[] = {
        {"first match by value", {{"A", 1}, {"B", 2}, {"C", 2}}, 2, "B", 2, 2},
        {"no match", {{"A", 1}}, 9, "—", 0, 1},
        {"no options", {}, 1, "—", -1, -1},
        {"the current choice picks too", {{"A", 1}, {"B", 2}}, 1, "A", 0, 1},
        {"equal titles keep their own values", {{"Same", 1}, {"Same", 2}}, 2, "Same", 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prefsPickerTitle(c.options, c.selected), QString::fromUtf8(c.title)) << c.name;
        std::vector<int> picks;
        PrefsPicker picker(QString(), c.options, c.selected, true, false, lightSettings, std::function<void(int)>([&](int v) {
                               picks.push_back(v);
                           }));
        EXPECT_EQ(picker.currentTitle(), QString::fromUtf8(c.title)) << c.name;
        QList<QAction*> items;
        for (QAction* a : picker.buildMenu()->actions())
            if (!a->isSeparator()) items << a;
        EXPECT_EQ(items.size(), c.options.size()) << c.name;
        if (c.item < 0) continue;
        items[c.item]->trigger();
        EXPECT_EQ(picks, std::vector<int>{c.picked}) << c.name;
        EXPECT_EQ(picker.currentTitle(), QString::fromUtf8(c.title)) << c.name << ": the page changes the face";
    }
}

TEST(PrefsPickerTest, MenuSeparatorsGreyedItemsAndNoCheckMark) {
    QList<Opt> options{{"A", 1, true}, {"B", 2, false, false}, {"C", 3, true}};
    PrefsPicker picker(QStringLiteral("Ключ"), options, 3, true, false, lightSettings, std::function<void(int)>([](int) {}));
    const QList<QAction*> actions = picker.buildMenu()->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_TRUE(actions[0]->isSeparator()) << "a first separated option opens the menu with a line";
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[3]->isSeparator());
    for (QAction* a : actions) EXPECT_FALSE(a->isCheckable());
}

TEST(PrefsPickerTest, LabelPlaceAndDisabledFace) {
    const QList<Opt> options{{"A", 1}};
    const auto none = std::function<void(int)>([](int) {});
    for (bool stacked : {false, true}) {
        PrefsPicker empty(QString(), options, 1, true, stacked, lightSettings, none);
        EXPECT_EQ(empty.label(), nullptr);
        PrefsPicker labelled(QStringLiteral("Модель"), options, 1, true, stacked, lightSettings, none);
        labelled.resize(300, 60);
        labelled.show();
        QApplication::processEvents();
        ASSERT_NE(labelled.label(), nullptr);
        if (stacked) {
            EXPECT_EQ(labelled.label()->parentWidget(), &labelled);
            EXPECT_EQ(labelled.box()->y(), labelled.label()->geometry().bottom() + 1 + 3);
        } else {
            EXPECT_EQ(labelled.label()->parentWidget(), labelled.box());
            EXPECT_EQ(labelled.label()->x(), 0) << "touching the box's leading edge";
            EXPECT_EQ(labelled.face()->x(), labelled.label()->geometry().right() + 1 + 8);
        }
    }
    PrefsPicker off(QStringLiteral("Модель"), options, 1, false, false, darkSettings, none);
    EXPECT_FALSE(off.face()->isEnabled());
    EXPECT_TRUE(off.label()->isEnabled()) << "only the face dims";
    EXPECT_TRUE(off.box()->isEnabled());
}

// A screen reader hears a picker as a combo box named by what it sets - its label, the name
// the page gave it, or the title of its settings row - with the option it shows as its value,
// never named by that option; a press opens the menu.
TEST(PrefsPickerTest, AScreenReaderHearsAComboBoxNamedByWhatItSets) {
    const QList<Opt> options{{"Русский", 1}, {"English", 2}};
    const auto none = std::function<void(int)>([](int) {});
    auto* inRow = new PrefsPicker(QString(), options, 1, true, false, lightSettings, none);
    PrefsSettingsRow row(QStringLiteral("Язык"), QString(), lightSettings, inRow);
    PrefsPicker labelled(QStringLiteral("Держать"), options, 2, true, false, lightSettings, none);
    PrefsPicker named(QString(), options, 2, true, false, lightSettings, none);
    named.setAccessibleName(QStringLiteral("Тон"));
    PrefsPicker bare(QString(), options, 2, true, false, lightSettings, none);
    struct Case {
        PrefsPicker* picker;
        const char* name;
        const char* value;
    };
    for (const Case& c : {Case{inRow, "Язык", "Русский"}, Case{&labelled, "Держать", "English"},
                          Case{&named, "Тон", "English"}, Case{&bare, "English", "English"}}) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(c.picker->face());
        ASSERT_NE(heard, nullptr);
        EXPECT_EQ(heard->role(), QAccessible::ComboBox);
        EXPECT_EQ(heard->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(heard->text(QAccessible::Value), QString::fromUtf8(c.value));
        ASSERT_NE(heard->actionInterface(), nullptr);
        EXPECT_TRUE(heard->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    row.setTitle(QStringLiteral("Язык распознавания"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(inRow->face())->text(QAccessible::Name), QStringLiteral("Язык распознавания"));
}

TEST(PrefsFieldTest, PlaceholderStaysWhileFocusedAndEditsReportEachKey) {
    std::vector<QString> edits;
    PrefsField field(QString(), QStringLiteral("Слово"), lightSettings, true, [&](const QString& t) { edits.push_back(t); });
    field.resize(200, 30);
    field.show();
    field.activateWindow();
    field.edit()->setFocus();
    EXPECT_TRUE(field.placeholderShown());
    keyClicks(field.edit(), QStringLiteral("ок"));
    EXPECT_FALSE(field.placeholderShown());
    EXPECT_EQ(edits, (std::vector<QString>{QStringLiteral("о"), QStringLiteral("ок")}));
    // A page update with the same text keeps the caret; a new one is shown.
    field.edit()->setCursorPosition(1);
    field.setText(QStringLiteral("ок"));
    EXPECT_EQ(field.edit()->cursorPosition(), 1);
    field.setText(QStringLiteral("да"));
    EXPECT_EQ(field.edit()->text(), QStringLiteral("да"));

    PrefsField off(QStringLiteral("x"), QString(), lightSettings, false, {});
    EXPECT_FALSE(off.edit()->isEnabled());
    ASSERT_NE(off.graphicsEffect(), nullptr) << "the whole field dims";
}

TEST(PrefsSearchFieldTest, ClearButtonOnlyWithTextAndItEmptiesTheText) {
    test::TestEnvironment env;
    std::vector<QString> edits;
    PrefsSearchField search(QString(), QStringLiteral("Поиск"), lightSettings, [&](const QString& t) { edits.push_back(t); });
    search.resize(240, 30);
    search.show();
    EXPECT_EQ(search.height(), 30);
    EXPECT_FALSE(search.clearButton()->isVisible());
    EXPECT_EQ(search.clearButton()->accessibleName(), QStringLiteral("Очистить поиск"));
    keyClicks(search.edit(), QStringLiteral("a"));
    EXPECT_TRUE(search.clearButton()->isVisible());
    search.clearButton()->click();
    EXPECT_TRUE(search.edit()->text().isEmpty());
    EXPECT_FALSE(search.clearButton()->isVisible());
    EXPECT_EQ(edits, (std::vector<QString>{QStringLiteral("a"), QString()}));
}

class PrefsTextAreaTest : public ::testing::Test {
protected:
    void type(PrefsTextArea& area, const QString& keys) {
        area.setFocus();
        keyClicks(&area, keys);
    }
};

TEST_F(PrefsTextAreaTest, SameTextKeepsCaretAndUndoNewTextReplaces) {
    QString bound;
    PrefsTextArea area(QStringLiteral("abc"), lightSettings, false, false, true, [&](const QString& t) { bound = t; });
    area.show();
    QTextCursor c = area.textCursor();
    c.setPosition(3);
    area.setTextCursor(c);
    type(area, QStringLiteral("d"));
    EXPECT_EQ(bound, QStringLiteral("abcd"));
    c = area.textCursor();
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    area.setTextCursor(c);
    area.update(bound, darkSettings, true, [&](const QString& t) { bound = t; });
    EXPECT_EQ(area.textCursor().selectionStart(), 1);
    EXPECT_EQ(area.textCursor().selectionEnd(), 2);
    EXPECT_TRUE(area.document()->isUndoAvailable());
    area.update(QStringLiteral("new"), darkSettings, true, [&](const QString& t) { bound = t; });
    EXPECT_EQ(area.toPlainText(), QStringLiteral("new"));
}

TEST_F(PrefsTextAreaTest, SmartFormsAndOneUndoBringsBackWhatWasTyped) {
    struct Case {
        const char* typed;
        const char* smart;
        const char* afterUndo;
    } const cases[] = {
        {"\"", "“", "\""},
        {"say \"", "say “", "say \""},
        {"a\"", "a”", "a\""},
        {"it'", "it’", "it'"},
        {"'", "‘", "'"},
        {"a--", "a—", "a--"},
        {"a-", "a-", "a"},
    };
    for (const Case& c : cases) {
        for (bool smart : {true, false}) {
            QString bound;
            PrefsTextArea area(QString(), lightSettings, false, smart, true, [&](const QString& t) { bound = t; });
            area.show();
            type(area, QString::fromUtf8(c.typed));
            const QString want = QString::fromUtf8(smart ? c.smart : c.typed);
            EXPECT_EQ(area.toPlainText(), want) << c.typed << " smart " << smart;
            EXPECT_EQ(bound, want) << c.typed;
            if (!smart || QString::fromUtf8(c.smart) == QString::fromUtf8(c.typed)) continue;
            area.undo();
            EXPECT_EQ(area.toPlainText(), QString::fromUtf8(c.afterUndo)) << c.typed;
        }
    }
}

TEST_F(PrefsTextAreaTest, FontIsSetOnceReadOnlyRefusesTyping) {
    PrefsTextArea mono(QString(), lightSettings, true, true, true, {});
    EXPECT_EQ(QFontInfo(mono.font()).pixelSize(), int(PrefsTextArea::monoFontSize));
    EXPECT_TRUE(QFontInfo(mono.font()).fixedPitch());
    PrefsTextArea text(QString(), lightSettings, false, false, true, {});
    EXPECT_EQ(QFontInfo(text.font()).pixelSize(), int(PrefsTextArea::textFontSize));
    EXPECT_FALSE(QFontInfo(text.font()).fixedPitch());

    PrefsTextArea locked(QStringLiteral("fixed"), lightSettings, false, true, false, {});
    locked.show();
    type(locked, QStringLiteral("x\"--"));
    EXPECT_EQ(locked.toPlainText(), QStringLiteral("fixed"));
    EXPECT_NEAR(locked.palette().color(QPalette::Highlight).alphaF(), lightSettings.acc().alphaF() * 0.28, 0.01);
}

}  // namespace
}  // namespace murmelo
