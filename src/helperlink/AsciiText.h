#pragma once

#include <string_view>

namespace calmora {

// Comparisons that fold only the letters A-Z, the same in every locale.
bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

} // namespace calmora
