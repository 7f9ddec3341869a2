#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calmora::platform {

// The supported browser a program is ("Google Chrome" for Chromium and Google Chrome, "Microsoft
// Edge"), by the file name of its executable; nothing for any other program. Browsers are known by
// their programs, whatever desktop entry or launcher script started them.
std::optional<std::string> browserNameForExecutable(std::string_view executable);

// The files of the supported browsers' programs on this machine: each program name found on $PATH
// (links followed: a launcher script, or the program itself) and the programs in the places the
// browsers' packages put them. Only files whose own name is a browser program's are given.
std::vector<std::filesystem::path> browserProgramFiles();

} // namespace calmora::platform
