#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calmora::platform {

// The supported browser a program is ("Google Chrome" for Chromium and Google Chrome, "Microsoft
// Edge"), by the file name of its executable; nothing for any other program. Browsers are known by
// their programs, whatever desktop entry or launcher script started them.
std::optional<std::string> browserNameForExecutable(std::string_view executable);

} // namespace calmora::platform
