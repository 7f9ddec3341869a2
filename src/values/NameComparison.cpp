/*
 * Decodes UTF-8 names into code points to compare them without regard to case, and brings names to
 * NFC through ICU. Both public functions use decodeUtf8 as their gate: text it rejects is compared
 * byte by byte or handed back as it came, so neither reports an error. The comparison folds but
 * does not compose, so "é" as one code point and as "e" plus an accent differ there unless the
 * caller composes both names first.
 */
#include "values/NameComparison.h"

#include <algorithm>

#include <optional>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <vector>

namespace calmora {

namespace {

char foldAsciiByte(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Simple one-to-one lower-case mapping for the scripts application names are commonly written in.
char32_t foldCodePoint(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) ||    // Latin-1 capitals, except the multiplication sign
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || // Greek capitals
        (c >= 0x410 && c <= 0x42F)) {               // basic Cyrillic capitals
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;            // Cyrillic capitals with marks
    if (c >= 0x100 && c <= 0x17F) { // Latin Extended-A: capital/small pairs
        // Pairs here sit one apart, and these letters have no such partner: without the exclusion
        // the even U+0130 would fold to U+0131 and U+0138 to U+0139, making different letters
        // equal.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (c == 0x178)
            return 0xFF;
        // Capitals are odd in these two runs and even in the rest of the block: U+0139 folds to
        // U+013A, but U+0100 to U+0101.
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool isCapital = oddCapitals ? (c % 2 == 1) : (c % 2 == 0);
        return isCapital ? c + 1 : c;
    }
    return c;
}

std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t value = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xC2) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0x80) {
            return std::nullopt;
        }
        // Leads from 0xF5 up fall into the three-byte branch above and are turned away here, as is
        // a sequence cut off by the end of the text. The check has to come before the loop reads
        // text[i + k].
        if (lead > 0xF4 || i + length > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            // Six payload bits per continuation byte: for C3 A9 the lead leaves 3, and (3 << 6) |
            // 0x29 gives 0xE9, "é".
            value = (value << 6) | (next & 0x3F);
        }
        out.push_back(value);
        i += length;
    }
    return out;
}

} // namespace

bool namesEqualIgnoringCase(std::string_view a, std::string_view b)
{
    const auto codePointsA = decodeUtf8(a);
    const auto codePointsB = decodeUtf8(b);
    // One undecodable side puts both on the byte path, so the two are still compared by the same
    // rule.
    if (!codePointsA || !codePointsB) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](char x, char y) { return foldAsciiByte(x) == foldAsciiByte(y); });
    }
    return std::equal(codePointsA->begin(), codePointsA->end(), codePointsB->begin(), codePointsB->end(),
                      [](char32_t x, char32_t y) { return foldCodePoint(x) == foldCodePoint(y); });
}

std::string canonicallyComposed(std::string_view name)
{
    // ICU's fromUTF8 puts U+FFFD in place of ill-formed bytes, so such a name must be caught first
    // to come back unchanged.
    if (!decodeUtf8(name))
        return std::string(name);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(name);
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    const icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_FAILURE(status))
        return std::string(name);
    std::string result;
    composed.toUTF8String(result);
    return result;
}

} // namespace calmora
