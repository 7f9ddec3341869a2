#pragma once

#include <string_view>

namespace calmora {

// Compares catalogue names ignoring letter case, the same way in every locale. Letters of the Latin,
// Greek and Cyrillic blocks fold to lower case; every other character must match exactly. Text that is
// not valid UTF-8 falls back to ASCII folding byte by byte.
bool namesEqualIgnoringCase(std::string_view a, std::string_view b);

} // namespace calmora
