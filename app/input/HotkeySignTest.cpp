#include "input/HotkeySign.h"

#include "input/HotkeyDef.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(HotkeySignTest, EveryOfferedCodeTheSwitchedOffOneAndUnknownCodes) {
    const struct {
        qint64 code;
        HotkeySign sign;
    } cases[] = {
        {54, {"Ctrl", "правый", true}}, {55, {"Ctrl", "левый", false}}, {60, {"Shift", "правый", true}},
        {61, {"Alt", "правый", true}},  {63, {"Fn", "fn", false}},      {-1, {"—", "выкл", true}},
        {62, {"—", "выкл", true}},      {0, {"—", "выкл", true}},
    };
    for (const auto& c : cases) EXPECT_EQ(hotkeySign(c.code), c.sign) << c.code;
    // The sign names the same key as the pickers do, and no key shows another platform's symbol.
    for (const HotkeyDef& d : HOTKEY_OPTIONS()) {
        const HotkeySign s = hotkeySign(d.code);
        EXPECT_TRUE(d.name.contains(s.sign)) << d.code;
        EXPECT_FALSE((s.sign + s.word).contains(QRegularExpression(QStringLiteral("[⌘⌥⌃⇧🌐]")))) << d.code;
    }
}

}  // namespace
}  // namespace murmelo
