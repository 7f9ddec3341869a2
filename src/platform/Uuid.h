#pragma once

#include <string>
#include <string_view>

namespace calmora::platform {

// A fresh random (version 4) UUID as upper-case text, 8-4-4-4-12 hexadecimal digits.
std::string newUuidText();

// True for UUID text: 8-4-4-4-12 hexadecimal digits of either case.
bool isUuidText(std::string_view text);

} // namespace calmora::platform
