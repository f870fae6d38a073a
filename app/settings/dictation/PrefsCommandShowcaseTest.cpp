#include "settings/dictation/PrefsCommandShowcase.h"

#include "TestEnvironment.h"
#include "input/HotkeyDef.h"
#include "input/HotkeySign.h"

#include <QImage>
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
