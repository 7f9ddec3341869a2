/*
 * Works out the user's base folders from the environment afresh on each call, without creating
 * them or checking that they exist. The data, config and cache lookups fall back on the home
 * folder, which itself falls back on the passwd database.
 */
#include "platform/Folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace calmora::platform {

namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    std::filesystem::path path(value);
    // Relative values are invalid for XDG variables and would resolve against whatever folder the
    // program happens to run in.
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::filesystem::path homeFromPasswd()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, which as a size_t would ask for an impossibly
    // large buffer.
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize));
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry also gives 0, but with `result` null. `pw_dir` points into `buffer`,
    // so the returned path copies it before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

} // namespace

std::filesystem::path homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    return homeFromPasswd();
}

std::filesystem::path dataHomeDirectory()
{
    if (auto path = absoluteFromEnvironment("XDG_DATA_HOME"))
        return *path;
    return homeDirectory() / ".local" / "share";
}

std::filesystem::path configHomeDirectory()
{
    if (auto path = absoluteFromEnvironment("XDG_CONFIG_HOME"))
        return *path;
    return homeDirectory() / ".config";
}

std::filesystem::path cacheHomeDirectory()
{
    if (auto path = absoluteFromEnvironment("XDG_CACHE_HOME"))
        return *path;
    return homeDirectory() / ".cache";
}

std::optional<std::filesystem::path> runtimeDirectory()
{
    // A relative value such as "run/me" gives nothing, just as an unset one does.
    return absoluteFromEnvironment("XDG_RUNTIME_DIR");
}

} // namespace calmora::platform
