/*
 * Checks that Mac modifier glyphs in a text turn into Linux key names, and that modifier flags
 * with an optional key give the same spelling.
 */
#include "shell/KeyNames.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(KeyNamesTest, MacGlyphsAreSpelledTheLinuxWay) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\u2318", "Ctrl"},
        {"\u2325", "Alt"},
        {"\u2318"
         "1",
         "Ctrl+1"},
        {"\u2318,", "Ctrl+,"},
        {"\u2325\u21E7"
         "9",
         "Alt+Shift+9"},
        {"\u21E7\u2325"
         "9",
         "Alt+Shift+9"},
        {"\u2318 + Click = Force Quit", "Ctrl + Click = Force Quit"},
        {"\u2325 + Click = Graceful Quit", "Alt + Click = Graceful Quit"},
        {"Open Settings (\u2318,)", "Open Settings (Ctrl+,)"},
        {"\u2303\u2318Q", "Ctrl+Q"},
        {"no glyphs at all", "no glyphs at all"},
        {"", ""},
        {"\u2318\U0001F600", "Ctrl+\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KeyNames::adapt(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

TEST(KeyNamesTest, CombinationsListModifiersInLinuxOrder) {
    EXPECT_EQ(KeyNames::combination(Qt::ControlModifier, QStringLiteral("3")),
              QStringLiteral("Ctrl+3"));
    EXPECT_EQ(KeyNames::combination(Qt::ShiftModifier | Qt::AltModifier, QStringLiteral("1")),
              QStringLiteral("Alt+Shift+1"));
    // Without a key no plus sign is left hanging.
    EXPECT_EQ(KeyNames::combination(Qt::ControlModifier), QStringLiteral("Ctrl"));
    EXPECT_EQ(KeyNames::combination(Qt::NoModifier, QStringLiteral("Q")), QStringLiteral("Q"));
}

}  // namespace
}  // namespace pellora
