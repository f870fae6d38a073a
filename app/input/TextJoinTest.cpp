#include "input/TextJoin.h"

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

TEST(TextJoinTest, OneSpaceAfterTextNoneAtALinesStartOrAfterAnOpening) {
    const struct {
        const char* before;
        const char* text;
        const char* joined;
    } rows[] = {
        {"Встреча в пятницу.", "Позвони мне завтра.", " Позвони мне завтра."},
        {"привет мир", "привет мир", " привет мир"},
        {"hello", "привет мир", " привет мир"},
        {"«цитата»", "дальше", " дальше"},  // a closing quote is text
        {"said \"yes\"", "then", " then"},
        {"", "привет", "привет"},  // the field's start
        {"первая строка\n", "вторая", "вторая"},  // a line's start
        {"привет ", "мир", "мир"},
        {"привет\t", "мир", "мир"},
        {"список (", "первый", "первый"},
        {"цитата «", "слова", "слова"},
        {"цитата „", "слова", "слова"},
        {"quote “", "words", "words"},
        {"say \"", "yes", "yes"},  // a straight quote after a space opens
        {"(\"", "yes", "yes"},
        {"привет", " мир", " мир"},  // the text brings its own space
        {"привет", ", мир", ", мир"},  // closing punctuation stays on its word
        {"привет", ".", "."},
        {"привет", "", ""},
    };
    for (const auto& r : rows) {
        const QString before = QString::fromUtf8(r.before), text = QString::fromUtf8(r.text);
        EXPECT_EQ(TextJoin::after(before, text), QString::fromUtf8(r.joined)) << r.before << " + " << r.text;
    }
}

}  // namespace
