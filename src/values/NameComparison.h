#pragma once

#include <string>
#include <string_view>

namespace calmora {

// Compares catalogue names ignoring letter case, the same way in every locale. Letters of the Latin,
// Greek and Cyrillic blocks fold to lower case; every other character must match exactly. Text that is
// not valid UTF-8 falls back to ASCII folding byte by byte.
bool namesEqualIgnoringCase(std::string_view a, std::string_view b);

// The canonically composed (NFC) form of a UTF-8 name, so that "é" written as one code point and as
// "e" with a combining accent are one text. UTF-8 texts compared byte by byte come in code point order,
// which makes this form the key that names sort by. Text that is not valid UTF-8 is returned unchanged.
std::string canonicallyComposed(std::string_view name);

} // namespace calmora
