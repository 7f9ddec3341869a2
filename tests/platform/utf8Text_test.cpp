/*
 * Checks UTF-8 validation, decoding, repair, ASCII case folding and log escaping against literal
 * strings. Validation and decoding must agree on what is well formed, and repair must leave
 * well-formed text as it was. The cases share no state, so their order does not matter.
 */
#include "platform/Utf8Text.h"

#include <gtest/gtest.h>

using namespace calmora::platform;

namespace {

TEST(Utf8Text, StrictValidationDecodingAndReplacement)
{
    struct Case {
        std::string text;
        bool valid;
        std::string replaced;
    };
    // U+FFFD as UTF-8 bytes. The number of replacements matters: E4 B8 is a proper start cut short
    // and gives one, while in ED A0 80 the A0 may not follow ED, so the three bytes are replaced
    // separately.
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
        {"a\x80z", false, "a" + r + "z"},           // stray continuation byte
        {"\xC0\xAF", false, r + r},                 // overlong, lead never valid
        {"\xE0\x80\xAF", false, r + r + r},         // overlong three-byte form
        {"\xED\xA0\x80", false, r + r + r},         // surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r}, // above U+10FFFF
        {"\xE4\xB8", false, r},                     // cut short: one replacement for its start
        {"\xE4\xB8z", false, r + "z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
        EXPECT_EQ(decodeUtf8(c.text).has_value(), c.valid) << c.text;
        EXPECT_EQ(replaceInvalidUtf8(c.text), c.replaced) << c.text;
    }
    EXPECT_EQ(decodeUtf8("A\xC3\xA9\xF0\x9F\x98\x80"), std::u32string(U"A\u00E9\U0001F600"));
}

TEST(Utf8Text, AsciiFoldingLeavesEverythingElseAlone)
{
    EXPECT_EQ(asciiLower("Hello, WORLD \xC3\x89"), "hello, world \xC3\x89");
    EXPECT_EQ(asciiUpper("abc-123-def"), "ABC-123-DEF");
    EXPECT_TRUE(equalsIgnoringAsciiCase("Content-Type", "content-type"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9")); // only ASCII letters fold
    EXPECT_FALSE(equalsIgnoringAsciiCase("abc", "abcd"));
    EXPECT_TRUE(startsWithIgnoringAsciiCase("/OPT/App/bin", "/opt/app"));
    EXPECT_FALSE(startsWithIgnoringAsciiCase("/opt", "/opt/app"));
}

TEST(Utf8Text, ControlCharactersAreEscapedForOneLogLine)
{
    // The explicit length 17 keeps the text after the embedded NUL, which a plain literal would
    // lose. C2 85 is the control U+0085 and is escaped, but C2 A0 lies just past that range and
    // stays. Backslashes are not doubled, so the escaping cannot be reversed.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, caf\xC3\xA9 \xE4\xB8\xAD", "plain text, caf\xC3\xA9 \xE4\xB8\xAD"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {std::string("nul\0esc\x1b[31m del\x7f", 17), "nul\\x00esc\\x1B[31m del\\x7F"},
        {"next line \xC2\x85 csi \xC2\x9B end", "next line \\u0085 csi \\u009B end"},
        {"no-break \xC2\xA0 space, back\\slash", "no-break \xC2\xA0 space, back\\slash"},
        {"cut \xC2", "cut \xC2"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(escapeControlCharacters(text), escaped) << text;
}

} // namespace
