#pragma once

#include <string_view>

namespace calmora {

// The helper's listener: every request of the main program connects here.
inline constexpr std::string_view kHelperServiceName = "com.calmora.CalmoraHelper";
// The main program's own listener; the helper reaches it through the endpoint it is handed, or at its
// start, when the program already listens there.
inline constexpr std::string_view kAppServiceName = "com.calmora.Calmora";

} // namespace calmora
