#pragma once

#include <string_view>

namespace calmora {

// Compares catalogue names ignoring letter case, the same way in every locale: ASCII letters fold,
// every other byte must match exactly.
bool namesEqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace calmora
