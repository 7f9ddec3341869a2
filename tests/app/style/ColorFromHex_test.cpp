/*
 * Runs a table of hex texts through the parser and compares the four channels of each result, then
 * checks that the palette hands out fixed colours. All rows share one loop, so each expectation
 * prints its input text to show which row failed.
 */
#include "app/style/ColorFromHex.h"
#include "app/style/Palette.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

struct HexCase {
    const char* text;
    int red, green, blue, alpha;
};

TEST(ColorFromHex, ReadsEachLengthAndTrimsEverythingButLettersAndDigits)
{
    const HexCase cases[] = {
        {"#0CAF60", 12, 175, 96, 255},
        {"0caf60", 12, 175, 96, 255},
        {"  #111827 \n", 0x11, 0x18, 0x27, 255},
        {"80FF0000", 255, 0, 0, 128}, // alpha first
        {"#F0A", 255, 0, 170, 255},   // each digit times 17
        {"#12345", 0, 0, 0, 0},       // any other length is clear
        {"", 0, 0, 0, 0},
        {"#", 0, 0, 0, 0},
        {"#123456789", 0, 0, 0, 0},
        {"#12G456", 0, 0, 0x12, 255}, // six characters; reading stops at the G
        {"#ZZZZZZ", 0, 0, 0, 255},    // six characters, nothing read
        {"(#0CAF60)", 12, 175, 96, 255},
    };
    for (const HexCase& c : cases) {
        const QColor color = colorFromHex(QString::fromUtf8(c.text));
        EXPECT_EQ(color.red(), c.red) << c.text;
        EXPECT_EQ(color.green(), c.green) << c.text;
        EXPECT_EQ(color.blue(), c.blue) << c.text;
        EXPECT_EQ(color.alpha(), c.alpha) << c.text;
    }
}

TEST(Palette, EntriesAreTheirHexColoursAndShared)
{
    EXPECT_EQ(Palette::green(), QColor(0x0C, 0xAF, 0x60));
    EXPECT_EQ(Palette::popupFill(), QColor(0x67, 0x72, 0xE5));
    EXPECT_EQ(Palette::windowBackground(), QColor(0x11, 0x18, 0x27));
    // The addresses are compared, not the values: both calls must return a reference to one
    // lasting object. With a return by value this line would not compile.
    EXPECT_EQ(&Palette::green(), &Palette::green());
}

} // namespace
} // namespace calmora
