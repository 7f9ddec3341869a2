#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace calmora::platform {

// The folder that holds the sockets of the helper link: $XDG_RUNTIME_DIR/calmora, else
// CACHE/calmora/run in the user's own cache folder (see cacheHomeDirectory). It is created owner-only (0700)
// when missing, and set back to 0700 when others may enter or write it; what other users left in it is
// removed (links are removed, never followed), and when something of theirs cannot be removed, the folder
// is moved aside within its parent for a fresh one that keeps our own entries. A folder given never holds
// an entry of another user. A folder that is a symlink, not a directory or not owned by us is refused,
// since another user could otherwise plant or read sockets. In the cache, every folder on
// the way below the home (the cache folder itself and below, when it is outside the home) must be ours or
// root's and not writable by other users, or the folder is refused too. Nothing, with `error` set, when the
// folder cannot be had.
std::optional<std::filesystem::path> linkRuntimeDirectory(std::string& error);

// True when `socketPath` names an entry directly inside the link's runtime folder (which must be
// usable, see linkRuntimeDirectory).
bool isInsideLinkRuntimeDirectory(const std::filesystem::path& socketPath);

// The socket path of the service named `serviceName`: RUNDIR/serviceName.sock, without creating or
// checking RUNDIR (for writing into unit files and for clients).
std::filesystem::path socketPathForService(std::string_view serviceName);

} // namespace calmora::platform
