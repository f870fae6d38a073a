#include "settings/dictation/PrefsCommandShowcase.h"

#include "TestEnvironment.h"
#include "input/HotkeyDef.h"
#include "input/HotkeySign.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <gtest/gtest.h>

using namespace murmelo;

TEST(PrefsCommandShowcase, TwelveChipsInOrderAndTheOptionPlaceWhateverKeyIsChosen) {
    test::TestEnvironment env;
    const QStringList expected{"Переведи", "Сократи",      "Объясни",        "Ответь",       "Найди",             "Порекомендуй",
                               "Сравни",   "Перепиши",     "Выдели главное", "Составь план", "Придумай варианты", "Продолжи"};
    const HotkeySign option = hotkeySign(61);
    for (qint64 key : {54, 63}) {
        setCommandHotkey(key);
        PrefsCommandShowcase card(Water{false, true});
        EXPECT_EQ(card.chipTexts(), expected) << key;
        EXPECT_EQ(PrefsCommandShowcase::capText(), option.sign + " " + option.word) << key;
    }
    // The chips wrap: a narrow card is taller than a wide one, never under its minimum.
    PrefsCommandShowcase card(Water{false, true});
    card.resize(700, card.sizeHint().height());
    // MURMELO_RENDER_DIR keeps the picture for a look by eye.
    const QImage picture = card.grab().toImage();
    if (qEnvironmentVariableIsSet("MURMELO_RENDER_DIR"))
        picture.save(qEnvironmentVariable("MURMELO_RENDER_DIR") + "/command-showcase.png");
    const int wide = card.layout()->itemAt(0)->widget()->heightForWidth(700);
    const int narrow = card.layout()->itemAt(0)->widget()->heightForWidth(360);
    EXPECT_GT(narrow, wide);
    EXPECT_GE(card.minimumHeight(), 192);
}

// With the command key off, the card no longer tells to hold a key: it says the key is off and
// where to turn it on; turned on again, the key to hold is back.
TEST(PrefsCommandShowcase, WithTheCommandKeyOffNoKeyIsToBeHeld) {
    test::TestEnvironment env;
    PrefsCommandShowcase card(Water{false, true});
    card.resize(700, card.sizeHint().height());
    card.show();
    const QString hold = card.holdText();
    EXPECT_TRUE(hold.contains(PrefsCommandShowcase::capText())) << hold.toStdString();
    card.setCommandKeyOn(false);
    EXPECT_FALSE(card.holdText().contains(PrefsCommandShowcase::capText())) << card.holdText().toStdString();
    EXPECT_TRUE(card.holdText().contains(QStringLiteral("выключена"))) << card.holdText().toStdString();
    // What a person sees, not only the text: no label of the key to hold is left on screen.
    for (const QLabel* label : card.findChildren<QLabel*>())
        if (label->isVisible()) EXPECT_NE(label->text(), QStringLiteral("Удерживайте"));
    card.setCommandKeyOn(true);
    EXPECT_EQ(card.holdText(), hold);
}
