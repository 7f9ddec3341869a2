#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace calmora::platform {

// The whole content of a file, or nothing with `error` set.
std::optional<std::string> readFile(const std::filesystem::path& path, std::error_code& error);

// Why readStoredFile refused a file that exists.
enum class StoredFileError { notRegular = 1, tooLarge, foreignOwner };
const std::error_category& storedFileCategory();
std::error_code make_error_code(StoredFileError error);

// The largest stored file read: settings, records and catalogues are a few KiB, at most a few hundred.
inline constexpr std::size_t kStoredFileLimit = 4 * 1024 * 1024;

// The whole content of a file the programs keep, read so that no file put in its place can stop or
// swamp the reader: a link is not followed (ELOOP), a FIFO, device or folder is refused without
// waiting on it, as are a file of another user and a file over `limit` bytes. Nothing with `error` set
// otherwise (a missing file gives no_such_file_or_directory, as readFile does).
std::optional<std::string> readStoredFile(const std::filesystem::path& path, std::error_code& error,
                                          std::size_t limit = kStoredFileLimit);

// Whether readStoredFile() refused the file for what it is (not a regular file, another user's, too
// large, a link) rather than for an error that may pass (no permission, no descriptor or memory left, an
// I/O error). Only such a file may be put aside or removed: one that cannot be read for the moment may
// still hold what it should, and is read again later.
bool isRefusedForWhatItIs(const std::error_code& readError);

// Opens a log the programs keep for appending, creating it owner-only when missing: a link planted in
// its place is not followed (ELOOP), and anything but a regular file of our own is refused as
// readStoredFile refuses it. A descriptor the caller closes, or -1 with `error` set.
int openOwnFileForAppending(const std::filesystem::path& path, std::error_code& error);

// Replaces `path` with `contents` so that a reader sees either the old or the new file, never a part:
// the bytes go to a temporary file in the same folder, are flushed to disk, and the temporary file is
// renamed over `path`. `mode`, when given, is the new file's permission bits (e.g. owner read/write
// for files that hold tokens); otherwise a new file gets 0666 less the umask and a replaced file keeps
// its mode. The folder is not created. Returns false with `error` set when anything fails; the old
// file is then untouched and no temporary file is left behind.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::error_code& error,
                         std::optional<std::filesystem::perms> mode = std::nullopt);

} // namespace calmora::platform

namespace std {
template <>
struct is_error_code_enum<calmora::platform::StoredFileError> : true_type {
};
} // namespace std
