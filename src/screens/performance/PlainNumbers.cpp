#include "screens/performance/PlainNumbers.h"

#include <array>
#include <charconv>

namespace calmora {

QString oneDecimal(double value)
{
    std::array<char, 400> text{}; // room for the largest double in fixed notation
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 1);
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(result.ptr - text.data()));
}

} // namespace calmora
