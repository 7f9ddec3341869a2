#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace calmora::platform {

// The whole content of a file, or nothing with `error` set.
std::optional<std::string> readFile(const std::filesystem::path& path, std::error_code& error);

// Replaces `path` with `contents` so that a reader sees either the old or the new file, never a part:
// the bytes go to a temporary file in the same folder, are flushed to disk, and the temporary file is
// renamed over `path`. `mode`, when given, is the new file's permission bits (e.g. owner read/write
// for files that hold tokens); otherwise a new file gets 0666 less the umask and a replaced file keeps
// its mode. The folder is not created. Returns false with `error` set when anything fails; the old
// file is then untouched and no temporary file is left behind.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::error_code& error,
                         std::optional<std::filesystem::perms> mode = std::nullopt);

} // namespace calmora::platform
