/*
 * Walks a folder tree depth first and strips the access of group and others, working through open
 * descriptors instead of full paths. Each folder is restricted before it is opened and listed, and
 * the recursion passes its descriptor down. Problems are collected as text and do not stop the
 * walk over the remaining entries.
 */
#include "platform/OwnerOnlyTree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace calmora::platform {

namespace {

// Deeper than any folder the programs make; a deeper tree is left as it is below this.
constexpr int kMaxDepth = 16;

void restrictEntries(int folderFd, const std::filesystem::path& shown, int depth,
                     std::vector<std::string>& problems)
{
    // closedir() also closes the descriptor the listing was made from, so it gets a duplicate;
    // folderFd stays the caller's and serves the calls below.
    const int listFd = ::dup(folderFd);
    DIR* listing = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!listing) {
        if (listFd >= 0)
            ::close(listFd);
        problems.push_back("cannot list " + shown.string() + ": " + std::strerror(errno));
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(status.st_mode))
            continue;
        const auto path = shown / name;
        if (status.st_uid != ::geteuid()) {
            problems.push_back(path.string() + " belongs to another user");
            continue;
        }
        // A file of mode 0644 becomes 0600 and one of 0755 becomes 0700. The comparison covers
        // 07777, so set-id and sticky bits go too.
        const mode_t wanted = S_ISDIR(status.st_mode) ? 0700 : (status.st_mode & 0700);
        if ((status.st_mode & 07777) != wanted && ::fchmodat(folderFd, name.c_str(), wanted, 0) != 0)
            problems.push_back("cannot make " + path.string() + " owner-only: " + std::strerror(errno));
        if (!S_ISDIR(status.st_mode) || depth >= kMaxDepth)
            continue;
        // O_NOFOLLOW makes the open fail if the name has become a link since it was examined.
        const int childFd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0)
            continue;
        restrictEntries(childFd, path, depth + 1, problems);
        ::close(childFd);
    }
    ::closedir(listing);
}

} // namespace

std::vector<std::string> makeTreeOwnerOnly(const std::filesystem::path& folder)
{
    std::vector<std::string> problems;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder that does not exist has nothing to restrict and counts as no problem.
        if (errno != ENOENT)
            problems.push_back("cannot open " + folder.string() + ": " + std::strerror(errno));
        return problems;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
        problems.push_back(folder.string() + " belongs to another user");
    } else if ((status.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        problems.push_back("cannot make " + folder.string() + " owner-only: " + std::strerror(errno));
    } else {
        restrictEntries(fd, folder, 1, problems);
    }
    ::close(fd);
    return problems;
}

} // namespace calmora::platform
