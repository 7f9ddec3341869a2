#pragma once

#include <string>

namespace calmora::platform {

// A fresh random (version 4) UUID as upper-case text, 8-4-4-4-12 hexadecimal digits.
std::string newUuidText();

} // namespace calmora::platform
