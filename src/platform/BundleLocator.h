#pragma once

#include <filesystem>
#include <optional>

namespace calmora::platform {

// The running program's own executable, read from /proc/self/exe.
std::optional<std::filesystem::path> currentExecutablePath();

// The bundle folder that holds an executable laid out as NAME.app/Contents/MacOS/NAME:
// the nearest ancestor whose name ends in ".app" and that holds the executable under Contents/MacOS.
// Nothing when the executable does not sit inside such a bundle.
std::optional<std::filesystem::path> bundlePathForExecutable(const std::filesystem::path& executable);

// The bundle of the running program, if it runs from one.
std::optional<std::filesystem::path> currentBundlePath();

} // namespace calmora::platform
