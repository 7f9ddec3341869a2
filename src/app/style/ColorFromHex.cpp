/*
 * Parses colour text in three steps: trim it, scan it as one number, then split that number into
 * channels. The trimmed length alone picks the split, even when the scan stopped early: "12zz56"
 * counts as six digits but scans as 0x12, giving red 0, green 0, blue 18. No error is reported to
 * the caller.
 */
#include "app/style/ColorFromHex.h"

#include <cstdint>

namespace calmora {

namespace {

QStringView trimmedToLettersAndDigits(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !text[begin].isLetterOrNumber())
        ++begin;
    while (end > begin && !text[end - 1].isLetterOrNumber())
        --end;
    return text.mid(begin, end - begin);
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The leading hex digits as an unsigned 32-bit number; more digits than fit saturate at the maximum.
std::uint32_t scanHex(QStringView text)
{
    std::uint64_t value = 0;
    for (QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the 64-bit value cannot overflow. Eight digits reach at
        // most the maximum itself.
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<std::uint32_t>(value);
}

int byteAt(std::uint32_t value, int shift)
{
    return static_cast<int>((value >> shift) & 0xFF);
}

} // namespace

QColor colorFromHex(QStringView text)
{
    const QStringView digits = trimmedToLettersAndDigits(text);
    const std::uint32_t value = scanHex(digits);
    switch (digits.size()) {
    case 8:
        // "80FF0000" gives alpha 128 and red 255; QColor takes alpha last.
        return QColor(byteAt(value, 16), byteAt(value, 8), byteAt(value, 0), byteAt(value, 24));
    case 6:
        return QColor(byteAt(value, 16), byteAt(value, 8), byteAt(value, 0), 255);
    case 3:
        // Times 17 repeats the digit in both halves of the byte: "f80" gives 255, 136, 0.
        return QColor(static_cast<int>((value >> 8) & 0xF) * 17, static_cast<int>((value >> 4) & 0xF) * 17,
                      static_cast<int>(value & 0xF) * 17, 255);
    default:
        return QColor(0, 0, 0, 0);
    }
}

} // namespace calmora
