#pragma once

#include <filesystem>
#include <optional>

namespace calmora::platform {

// The user's home folder: $HOME when it is set and not empty, else the passwd entry of our user.
std::filesystem::path homeDirectory();

// $XDG_DATA_HOME when it holds an absolute path, else HOME/.local/share.
std::filesystem::path dataHomeDirectory();

// $XDG_CONFIG_HOME when it holds an absolute path, else HOME/.config.
std::filesystem::path configHomeDirectory();

// $XDG_CACHE_HOME when it holds an absolute path, else HOME/.cache.
std::filesystem::path cacheHomeDirectory();

// $XDG_RUNTIME_DIR when it holds an absolute path; nothing otherwise (callers pick their own fallback).
std::optional<std::filesystem::path> runtimeDirectory();

} // namespace calmora::platform
