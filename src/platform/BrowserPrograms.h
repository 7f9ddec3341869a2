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

// The value of "--name=value" among a browser's arguments.
std::optional<std::string> browserOption(const std::vector<std::string>& arguments, std::string_view name);

// A browser's main process's arguments; nothing for a helper process (--type=...), which never holds
// the endpoint. Chromium rewrites its process title once it runs: its command line then reads as one
// text, the arguments joined by blanks. Such a title is split at its blanks (a profile path with a blank
// is lost either way).
std::optional<std::vector<std::string>> browserMainProcessArguments(std::vector<std::string> arguments);

} // namespace calmora::platform
