#include "platform/LinkRuntimeDirectory.h"

#include "platform/Folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace calmora::platform {

namespace fs = std::filesystem;

namespace {

// Deeper than anything we make there; a deeper tree of another user's is left, and the folder set aside.
constexpr int kMaxRemovalDepth = 16;
// Mended once, a folder is clean at the next look, unless another process of ours mends it at the same
// moment: a few looks settle that.
constexpr int kMendAttempts = 3;
// Tries at a free name for a folder set aside; another is almost never there.
constexpr int kAsideNameAttempts = 8;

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

struct FolderEntry {
    std::string name;
    uid_t owner;
    bool isFolder;
};

std::optional<std::vector<FolderEntry>> listEntries(int folderFd, const fs::path& shown, std::string& error)
{
    const int listFd = ::dup(folderFd);
    DIR* listing = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!listing) {
        if (listFd >= 0)
            ::close(listFd);
        error = describeErrno(shown, "list");
        return std::nullopt;
    }
    // The copy shares its place in the listing with `folderFd`, which may have been listed before.
    ::rewinddir(listing);
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            entries.push_back({name, status.st_uid, S_ISDIR(status.st_mode)});
    }
    ::closedir(listing);
    return entries;
}

// Removes every entry of `folderFd` (but those of `keptOwner`, when given); links are removed, never
// followed. What cannot be removed is passed over, and the first such failure is the error.
bool removeEntries(int folderFd, const fs::path& shown, std::optional<uid_t> keptOwner, int depth,
                   std::string& error)
{
    const auto entries = listEntries(folderFd, shown, error);
    if (!entries)
        return false;
    bool removedAll = true;
    for (const auto& [name, owner, isFolder] : *entries) {
        if (keptOwner && owner == *keptOwner)
            continue;
        const auto path = shown / name;
        std::string removeError;
        if (isFolder ? !removeTree(folderFd, name, path, depth + 1, removeError)
                     : ::unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            if (removedAll)
                error = removeError.empty() ? describeErrno(path, "remove") : removeError;
            removedAll = false;
        }
    }
    return removedAll;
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

bool holdsEntryOfAnotherUser(const std::vector<FolderEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const FolderEntry& entry) { return entry.owner != ::geteuid(); });
}

bool isSameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Renames `name` in `parent` to a free name beside it; the name it got, or nothing with `error` set.
std::optional<std::string> renameAside(const FolderDescriptor& parent, const std::string& name,
                                       const fs::path& shown, std::string& error)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < kAsideNameAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", entropy());
        const auto asideName = name + ".aside-" + suffix;
        if (::renameat2(parent.fd(), name.c_str(), parent.fd(), asideName.c_str(), RENAME_NOREPLACE) == 0)
            return asideName;
        if (errno != EEXIST)
            break;
    }
    error = describeErrno(shown, "set aside");
    return std::nullopt;
}

// Moves our own entries, folders apart, from `from` to `to`: a listener of ours keeps serving on its socket
// there, and the files beside it stay.
void moveOwnEntries(const FolderDescriptor& from, const FolderDescriptor& to, const fs::path& shown)
{
    std::string ignored;
    const auto entries = listEntries(from.fd(), shown, ignored);
    if (!entries)
        return;
    for (const auto& [name, owner, isFolder] : *entries) {
        if (owner == ::geteuid() && !isFolder)
            ::renameat2(from.fd(), name.c_str(), to.fd(), name.c_str(), RENAME_NOREPLACE);
    }
}

// Sets the folder `examined` (at `name` in `parent`) aside under a name of its own and makes a fresh one
// in its place, which gets our own entries. What cannot be removed of the folder set aside stays there,
// never used again. False, with `error` set, when the folder cannot be set aside.
bool replaceWithAFreshFolder(const FolderDescriptor& parent, const std::string& name,
                             const struct stat& examined, const fs::path& shown, std::string& error)
{
    // Only the folder examined: another process of ours may have set it aside already and made a fresh one.
    struct stat current {};
    if (::fstatat(parent.fd(), name.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
        !isSameFile(current, examined))
        return true;
    const auto asideName = renameAside(parent, name, shown, error);
    if (!asideName)
        return false;
    const auto asideShown = shown.parent_path() / *asideName;
    const FolderDescriptor aside(
        ::openat(parent.fd(), asideName->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::string ignored;
    const auto fresh = makeAndOpen(parent, name, shown, O_NOFOLLOW, ignored);
    struct stat freshStatus {};
    // A fresh folder that is not ours and owner-only is refused at the next look; ours go nowhere else.
    if (aside.isOpen() && fresh.isOpen() && ::fstat(fresh.fd(), &freshStatus) == 0 &&
        freshStatus.st_uid == ::geteuid() && (freshStatus.st_mode & 077) == 0)
        moveOwnEntries(aside, fresh, asideShown);
    if (aside.isOpen() && removeEntries(aside.fd(), asideShown, std::nullopt, 0, ignored))
        ::unlinkat(parent.fd(), asideName->c_str(), AT_REMOVEDIR);
    return true;
}

// Others who may enter could reach the sockets; others who may write could replace them. Our own folder
// is closed to them first, so that nothing more of theirs comes in, and what they left in it (a listener
// of theirs in place of ours, files we would read) goes. Where something of theirs cannot go (a folder
// of theirs with things in it), the folder is set aside for a fresh one: a folder that still holds an
// entry of theirs is never given.
bool mendFolder(const FolderDescriptor& parent, const std::string& name, const FolderDescriptor& opened,
                const struct stat& examined, const fs::path& shown, std::string& error)
{
    if ((examined.st_mode & 077) != 0 && ::fchmod(opened.fd(), 0700) != 0) {
        error =
            shown.string() + " is open to other users and cannot be made owner-only: " + std::strerror(errno);
        return false;
    }
    std::string removeError;
    if (removeEntries(opened.fd(), shown, ::geteuid(), 0, removeError))
        return true;
    std::string asideError;
    if (replaceWithAFreshFolder(parent, name, examined, shown, asideError))
        return true;
    error = shown.string() + " keeps an entry of another user (" + removeError +
            ") and cannot be replaced: " + asideError;
    return false;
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
    const auto name = folder.filename().string();
    for (int attempt = 0; attempt < kMendAttempts; ++attempt) {
        // Examined and mended through one descriptor, so the folder checked is the folder changed.
        const auto opened = makeAndOpen(parent, name, folder, O_NOFOLLOW, error);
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
        // Owner-only, a folder may still hold what others left while it was open, when that could not be
        // removed then: it is looked through every time.
        const auto entries = listEntries(opened.fd(), folder, error);
        if (!entries)
            return std::nullopt;
        if ((status.st_mode & 077) == 0 && !holdsEntryOfAnotherUser(*entries))
            return folder;
        if (!mendFolder(parent, name, opened, status, folder, error))
            return std::nullopt;
    }
    error = folder.string() + " keeps changing while it is mended";
    return std::nullopt;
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
