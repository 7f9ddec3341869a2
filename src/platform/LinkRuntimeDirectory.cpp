#include "platform/LinkRuntimeDirectory.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace calmora::platform {

namespace fs = std::filesystem;

namespace {

// Deeper than anything we make there; a deeper tree of another user's is left, and the folder refused.
constexpr int kMaxRemovalDepth = 16;

class FolderDescriptor {
public:
    explicit FolderDescriptor(int fd = -1) : m_fd(fd) {}
    ~FolderDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderDescriptor(FolderDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FolderDescriptor& operator=(FolderDescriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

std::string describeErrno(const fs::path& path, const std::string& doing)
{
    return "cannot " + doing + " " + path.string() + ": " + std::strerror(errno);
}

// Makes `name` in `parent` (owner-only) unless it is there, and opens it.
FolderDescriptor makeAndOpen(const FolderDescriptor& parent, const std::string& name, const fs::path& shown,
                             int extraFlags, std::string& error)
{
    if (::mkdirat(parent.fd(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        error = describeErrno(shown, "create");
        return FolderDescriptor();
    }
    FolderDescriptor folder(
        ::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags));
    if (!folder.isOpen())
        error = errno == ENOTDIR || errno == ELOOP ? shown.string() + " is not a directory"
                                                   : describeErrno(shown, "examine");
    return folder;
}

// True when group `gid` is our user's own: named after the user, our group, and no one else's as well.
bool isOwnPrivateGroup(gid_t gid)
{
    if (gid != ::getegid())
        return false;
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    passwd user{};
    passwd* us = nullptr;
    std::vector<char> userBuffer(16384);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        ::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &us) != 0 || !us)
        return false;
    return std::strcmp(found->gr_name, us->pw_name) == 0 && (!found->gr_mem || !found->gr_mem[0]);
}

// A folder on the way to ours must be our user's (or root's), and no other account may write it:
// another account that could rename entries there could swap our folder for one of its own.
bool isTrustedOnTheWay(const FolderDescriptor& folder, const fs::path& shown, std::string& error)
{
    struct stat status {};
    if (::fstat(folder.fd(), &status) != 0) {
        error = describeErrno(shown, "examine");
        return false;
    }
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        error = shown.string() + " belongs to another user";
        return false;
    }
    if ((status.st_mode & S_IWOTH) || ((status.st_mode & S_IWGRP) && !isOwnPrivateGroup(status.st_gid))) {
        error = shown.string() + " may be written by other users";
        return false;
    }
    return true;
}

// Opens, making what is missing, the folder that holds ours in the fallback path: every folder below
// the home (or, for a cache folder outside the home, the cache folder and below) is checked on the way.
FolderDescriptor openFallbackParent(const fs::path& folder, std::string& error)
{
    // CACHE/calmora
    const auto parent = folder.parent_path().lexically_normal();
    const auto home = homeDirectory().lexically_normal();
    const auto belowHome = parent.lexically_relative(home);
    const bool insideHome = !belowHome.empty() && *belowHome.begin() != "..";
    // The cache folder's own parent (a shared folder such as /tmp, when it is outside the home) is
    // not ours to judge.
    const fs::path anchor = insideHome ? home : parent.parent_path().parent_path();
    std::error_code createError;
    fs::create_directories(anchor, createError);
    FolderDescriptor current(::open(anchor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.isOpen()) {
        error = describeErrno(anchor, "examine");
        return current;
    }
    auto shown = anchor;
    for (const auto& name : parent.lexically_relative(anchor)) {
        if (name.empty() || name == ".")
            continue;
        shown /= name;
        // A link on the way was made by whoever may write the folder it is in, checked already (or the
        // home): followed, and the folder it leads to checked.
        auto next = makeAndOpen(current, name.string(), shown, 0, error);
        if (!next.isOpen() || !isTrustedOnTheWay(next, shown, error))
            return FolderDescriptor();
        current = std::move(next);
    }
    return current;
}

FolderDescriptor openRuntimeParent(const fs::path& folder, std::string& error)
{
    // The parent may be missing (a runtime folder given but not made yet).
    std::error_code createError;
    fs::create_directories(folder.parent_path(), createError);
    FolderDescriptor parent(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen())
        error = describeErrno(folder, "create");
    return parent;
}

bool removeTree(int parentFd, const std::string& name, const fs::path& shown, int depth, std::string& error);

// Removes every entry of `folderFd` (of `owner`'s, or all of them without one); links are removed,
// never followed.
bool removeEntries(int folderFd, const fs::path& shown, std::optional<uid_t> keptOwner, int depth,
                   std::string& error)
{
    const int listFd = ::dup(folderFd);
    DIR* listing = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!listing) {
        if (listFd >= 0)
            ::close(listFd);
        error = describeErrno(shown, "list");
        return false;
    }
    std::vector<std::pair<std::string, bool>> doomed;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!keptOwner || status.st_uid != *keptOwner)
            doomed.emplace_back(name, S_ISDIR(status.st_mode));
    }
    ::closedir(listing);
    for (const auto& [name, isFolder] : doomed) {
        const auto path = shown / name;
        if (isFolder ? !removeTree(folderFd, name, path, depth + 1, error)
                     : ::unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            if (error.empty())
                error = describeErrno(path, "remove");
            return false;
        }
    }
    return true;
}

bool removeTree(int parentFd, const std::string& name, const fs::path& shown, int depth, std::string& error)
{
    if (depth > kMaxRemovalDepth) {
        error = "cannot remove " + shown.string() + ": too deep";
        return false;
    }
    FolderDescriptor folder(
        ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) {
        error = describeErrno(shown, "remove");
        return false;
    }
    if (!removeEntries(folder.fd(), shown, std::nullopt, depth, error))
        return false;
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        error = describeErrno(shown, "remove");
        return false;
    }
    return true;
}

fs::path runtimeFolderPath()
{
    if (auto runtime = runtimeDirectory())
        return *runtime / "calmora";
    // Not a shared folder such as /tmp, where another account could make the name first and keep us
    // out; the cache, unlike the base folder, keeps socket paths well within their length limit.
    return cacheHomeDirectory() / "calmora" / "run";
}

} // namespace

std::optional<fs::path> linkRuntimeDirectory(std::string& error)
{
    const auto folder = runtimeFolderPath();
    const auto parent =
        runtimeDirectory() ? openRuntimeParent(folder, error) : openFallbackParent(folder, error);
    if (!parent.isOpen())
        return std::nullopt;
    // Examined and mended through one descriptor, so the folder checked is the folder changed.
    const auto opened = makeAndOpen(parent, folder.filename().string(), folder, O_NOFOLLOW, error);
    if (!opened.isOpen())
        return std::nullopt;
    struct stat status {};
    if (::fstat(opened.fd(), &status) != 0) {
        error = describeErrno(folder, "examine");
        return std::nullopt;
    }
    if (status.st_uid != ::geteuid()) {
        error = folder.string() + " belongs to another user";
        return std::nullopt;
    }
    // Others who may enter could reach the sockets; others who may write could replace them. Our own
    // folder is set back to owner-only, and what others left in it meanwhile (a listener of theirs in
    // place of ours, files we would read) goes.
    if ((status.st_mode & 077) != 0) {
        if (::fchmod(opened.fd(), 0700) != 0) {
            error = folder.string() +
                    " is open to other users and cannot be made owner-only: " + std::strerror(errno);
            return std::nullopt;
        }
        std::string removeError;
        if (!removeEntries(opened.fd(), folder, ::geteuid(), 0, removeError)) {
            error = folder.string() + " was open to other users and keeps an entry of theirs: " + removeError;
            return std::nullopt;
        }
    }
    return folder;
}

bool isInsideLinkRuntimeDirectory(const fs::path& socketPath)
{
    std::string error;
    const auto folder = linkRuntimeDirectory(error);
    if (!folder || !socketPath.is_absolute())
        return false;
    const auto name = socketPath.filename();
    return socketPath.parent_path() == *folder && !name.empty() && name != "." && name != "..";
}

fs::path socketPathForService(std::string_view serviceName)
{
    return runtimeFolderPath() / (std::string(serviceName) + ".sock");
}

} // namespace calmora::platform
