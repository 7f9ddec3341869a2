/*
 * Checks, decodes and repairs UTF-8, and prepares text for messages. characterLength() alone
 * judges what is well formed: isValidUtf8(), decodeUtf8() and replaceInvalidUtf8() step through
 * the text with it and differ in how they treat a result of 0. boundedExcerpt() cuts first and
 * escapes afterwards. The case functions touch ASCII letters alone, whatever the locale, so the
 * bytes of longer UTF-8 characters pass unchanged.
 */
#include "platform/Utf8Text.h"

#include <algorithm>

namespace calmora::platform {

namespace {

// The length of the well-formed character at the start of `text`; 0 when none starts there, with
// `valid` set to how many of its bytes form the start of one (at least 1).
std::size_t characterLength(std::string_view text, std::size_t& valid)
{
    // Needs at least one byte; the loops below ensure it by calling only while i < text.size().
    const auto lead = static_cast<unsigned char>(text[0]);
    valid = 1;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only spell characters below 0x80, which take one
    // byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte has a narrower range after some leads. E0 9F BF would spell U+07FF,
        // which fits in two bytes, and ED A0 80 would be the surrogate U+D800.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 8F would start a character below U+10000, which needs three bytes at most; F4 90
        // would start one above U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= text.size())
            return 0;
        const auto c = static_cast<unsigned char>(text[k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return 0;
        // For E2 82 41 this reaches 2 before 41 fails, so a caller can skip the broken pair and
        // read 41 as a character of its own.
        valid = k + 1;
    }
    return length;
}

// Expects exactly one well-formed character. E2 82 AC: the lead gives 2, then 2 << 6 | 0x02 is
// 0x82, and 0x82 << 6 | 0x2C is U+20AC.
char32_t codePointOf(std::string_view character)
{
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return lead;
    char32_t value = lead & (character.size() == 2 ? 0x1F : character.size() == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < character.size(); ++k)
        value = (value << 6) | (static_cast<unsigned char>(character[k]) & 0x3F);
    return value;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t valid = 0;
        const std::size_t length = characterLength(text.substr(i), valid);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::optional<std::u32string> decodeUtf8(std::string_view text)
{
    std::u32string codePoints;
    // A character takes at least one byte, so this is enough for any input.
    codePoints.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t valid = 0;
        const std::size_t length = characterLength(text.substr(i), valid);
        if (length == 0)
            return std::nullopt;
        codePoints.push_back(codePointOf(text.substr(i, length)));
        i += length;
    }
    return codePoints;
}

std::string replaceInvalidUtf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t valid = 0;
        const std::size_t length = characterLength(text.substr(i), valid);
        if (length == 0) {
            // U+FFFD in UTF-8, once for each broken sequence. `valid` is at least 1, so the loop
            // always moves on.
            result += "\xEF\xBF\xBD";
            i += valid;
        } else {
            result.append(text.substr(i, length));
            i += length;
        }
    }
    return result;
}

std::string boundedExcerpt(std::string_view text, std::size_t maxBytes)
{
    return boundedExcerpt(text, maxBytes, text.size());
}

// `beginning` may be just the first part of a text of `wholeLength` bytes. maxBytes limits the
// bytes taken before escaping, so the result can be longer.
std::string boundedExcerpt(std::string_view beginning, std::size_t maxBytes, std::size_t wholeLength)
{
    if (wholeLength <= maxBytes && beginning.size() <= maxBytes)
        return escapeControlCharacters(beginning);
    // Steps back while the first byte left out is a continuation byte, so no character is split
    // there: 61 C3 A9 with maxBytes 2 is cut to 61 and gives "a... (3 bytes)".
    std::size_t cut = std::min(maxBytes, beginning.size());
    while (cut > 0 && cut < beginning.size() && (static_cast<unsigned char>(beginning[cut]) & 0xC0) == 0x80)
        --cut;
    return escapeControlCharacters(beginning.substr(0, cut)) + "... (" + std::to_string(wholeLength) +
           " bytes)";
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string asciiLower(std::string_view text)
{
    std::string result(text);
    // The lambda selects the char overload; the bare name would be ambiguous.
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return asciiLower(c); });
    return result;
}

std::string asciiUpper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return asciiUpper(c); });
    return result;
}

bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right)
{
    // Given both ends, std::equal also returns false when the lengths differ.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Meant for display: backslashes already in the text stay single, so a line break and a literal \n
// look alike afterwards.
std::string escapeControlCharacters(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // Two hex digits, high half first: 0x1B becomes \x1B.
            escaped += "\\x";
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // The UTF-8 form of a C1 control character.
            const auto low = static_cast<unsigned char>(text[++i]);
            escaped += "\\u00";
            escaped += kHex[low >> 4];
            escaped += kHex[low & 0xF];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

} // namespace calmora::platform
