#include "platform/LinkRuntimeDirectory.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace calmora::platform {

namespace {

std::filesystem::path runtimeFolderPath()
{
    if (auto runtime = runtimeDirectory())
        return *runtime / "calmora";
    // Not a shared folder such as /tmp, where another account could make the name first and keep us
    // out; the cache, unlike the base folder, keeps socket paths well within their length limit.
    return cacheHomeDirectory() / "calmora" / "run";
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
    // Examined and mended through one descriptor, so the folder checked is the folder changed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOTDIR || errno == ELOOP
                    ? folder.string() + " is not a directory"
                    : "cannot examine " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    const bool examined = ::fstat(fd, &status) == 0;
    const int examineError = errno;
    const auto closeFolder = [fd] {
        ::close(fd);
    };
    if (!examined) {
        closeFolder();
        error = "cannot examine " + folder.string() + ": " + std::strerror(examineError);
        return std::nullopt;
    }
    if (status.st_uid != ::geteuid()) {
        closeFolder();
        error = folder.string() + " belongs to another user";
        return std::nullopt;
    }
    // Others who may enter could reach the sockets; others who may write could replace them. Our own
    // folder is set back to owner-only.
    if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        const int modeError = errno;
        closeFolder();
        error = folder.string() +
                " is open to other users and cannot be made owner-only: " + std::strerror(modeError);
        return std::nullopt;
    }
    closeFolder();
    return folder;
}

bool isInsideLinkRuntimeDirectory(const std::filesystem::path& socketPath)
{
    std::string error;
    const auto folder = linkRuntimeDirectory(error);
    if (!folder || !socketPath.is_absolute())
        return false;
    const auto name = socketPath.filename();
    return socketPath.parent_path() == *folder && !name.empty() && name != "." && name != "..";
}

std::filesystem::path socketPathForService(std::string_view serviceName)
{
    return runtimeFolderPath() / (std::string(serviceName) + ".sock");
}

} // namespace calmora::platform
