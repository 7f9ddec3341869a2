#include "platform/LinkRuntimeDirectory.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace calmora::platform {

namespace {

std::filesystem::path runtimeFolderPath()
{
    if (auto runtime = runtimeDirectory())
        return *runtime / "calmora";
    return "/tmp/calmora-" + std::to_string(::getuid());
}

} // namespace

std::optional<std::filesystem::path> linkRuntimeDirectory(std::string& error)
{
    const auto folder = runtimeFolderPath();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        // The parent may be missing (a runtime folder given but not made yet).
        std::error_code createError;
        std::filesystem::create_directories(folder.parent_path(), createError);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + folder.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        error = "cannot examine " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISLNK(status.st_mode) || !S_ISDIR(status.st_mode)) {
        error = folder.string() + " is not a directory";
        return std::nullopt;
    }
    if (status.st_uid != ::geteuid()) {
        error = folder.string() + " belongs to another user";
        return std::nullopt;
    }
    return folder;
}

std::filesystem::path socketPathForService(std::string_view serviceName)
{
    return runtimeFolderPath() / (std::string(serviceName) + ".sock");
}

} // namespace calmora::platform
