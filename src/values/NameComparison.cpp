#include "values/NameComparison.h"

#include "platform/Utf8Text.h"

#include <algorithm>

#include <optional>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <vector>

namespace calmora {

namespace {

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
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (c == 0x178)
            return 0xFF;
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool isCapital = oddCapitals ? (c % 2 == 1) : (c % 2 == 0);
        return isCapital ? c + 1 : c;
    }
    return c;
}

} // namespace

bool namesEqualIgnoringCase(std::string_view a, std::string_view b)
{
    const auto codePointsA = platform::decodeUtf8(a);
    const auto codePointsB = platform::decodeUtf8(b);
    if (!codePointsA || !codePointsB)
        return platform::equalsIgnoringAsciiCase(a, b);
    return std::equal(codePointsA->begin(), codePointsA->end(), codePointsB->begin(), codePointsB->end(),
                      [](char32_t x, char32_t y) { return foldCodePoint(x) == foldCodePoint(y); });
}

std::string canonicallyComposed(std::string_view name)
{
    if (!platform::isValidUtf8(name))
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
