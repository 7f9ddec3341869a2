/*
 * Turns bytes into base64 text and back, four characters for every three bytes. Both directions
 * rest on one alphabet: the encoder indexes it, and the decoder looks characters up in a reverse
 * table built from it at compile time. Neither function keeps state between calls, and empty input
 * gives empty output in both.
 */
#include "platform/Base64.h"

#include <array>
#include <cstdint>

namespace calmora::platform {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Cannot clash with a decoded value, as those end at 63.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr auto kDecodeTable = makeDecodeTable();

} // namespace

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    // Rounds up to whole groups, which is the exact output length: 4 bytes give (4 + 2) / 3 * 4 =
    // 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                                    (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                                    std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += kAlphabet[(group >> 6) & 0x3F];
        out += kAlphabet[group & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The leftover bytes take the high end of the group, the rest stays zero: "M" (0x4D) gives
        // 0x4D0000, so indexes 19 and 16, "TQ==".
        std::uint32_t group = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
        if (rest == 2)
            group |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool lastGroup = i + 4 == text.size();
        // Padding may only close the last group: "xx==" or "xxx=".
        std::size_t padding = 0;
        if (lastGroup && text[i + 3] == '=')
            padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint8_t value = 0;
            if (k < 4 - padding) {
                // The cast keeps bytes above 0x7F from becoming a negative index. '=' is not in
                // the table, so "ab=c" and "a===" are refused here.
                value = kDecodeTable[static_cast<unsigned char>(text[i + k])];
                if (value == kInvalid)
                    return std::nullopt;
            }
            // Padding shifts in as zeros, so the bytes sit at the same positions in a short group.
            group = (group << 6) | value;
        }
        out += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2)
            out += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1)
            out += static_cast<char>(group & 0xFF);
    }
    return out;
}

} // namespace calmora::platform
