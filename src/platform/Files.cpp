/*
 * Reads and replaces whole files through POSIX calls and reports each failure as a
 * std::error_code. Two of the openers accept only a regular file owned by the effective user, and
 * they judge the descriptor they opened, not the path, so swapping the path afterwards changes
 * nothing. Writing goes through a temporary file that is renamed over the target once it is
 * complete. Refusals by kind, owner or size have an error category of their own, which lets a
 * caller tell them from system errors.
 */
#include "platform/Files.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <utility>

namespace calmora::platform {

namespace fs = std::filesystem;

namespace {

std::error_code lastError()
{
    // Reads errno, so it has to run before any other call that could overwrite it.
    return {errno, std::generic_category()};
}

std::string randomSuffix()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The array holds 62 characters and a terminating zero, so sizeof is 63 and the highest index
    // drawn is 61, the last digit.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(letters) - 2);
    std::string suffix(8, 'x');
    for (char& c : suffix)
        c = letters[pick(generator)];
    return suffix;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the bytes: if 4 of 10 are taken, the next round offers the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool readToEnd(int fd, std::string& contents, std::size_t limit, std::error_code& error)
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = lastError();
            return false;
        }
        if (count == 0)
            return true;
        // Checked before appending, so contents never outgrows the limit; a file of exactly that
        // size passes. With a limit of 100000, a first read of 65536 fits and a second of 40000 is
        // refused.
        if (contents.size() + static_cast<std::size_t>(count) > limit) {
            error = StoredFileError::tooLarge;
            return false;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
}

class StoredFileCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "stored file"; }
    std::string message(int value) const override
    {
        switch (static_cast<StoredFileError>(value)) {
        case StoredFileError::notRegular:
            return "not a regular file";
        case StoredFileError::tooLarge:
            return "too large for a stored file";
        case StoredFileError::foreignOwner:
            return "belongs to another user";
        }
        return "unknown";
    }
};

} // namespace

const std::error_category& storedFileCategory()
{
    // Error categories compare by address, so every code must refer to this one object.
    static const StoredFileCategory category;
    return category;
}

std::error_code make_error_code(StoredFileError error)
{
    return {static_cast<int>(error), storedFileCategory()};
}

std::optional<std::string> readStoredFile(const fs::path& path, std::error_code& error, std::size_t limit)
{
    error.clear();
    // Non-blocking, so that opening a FIFO returns at once; the descriptor is then checked before use.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        error = lastError();
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        error = lastError();
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = StoredFileError::notRegular;
        return std::nullopt;
    }
    if (status.st_uid != ::geteuid()) {
        error = StoredFileError::foreignOwner;
        return std::nullopt;
    }
    // Comes before the reserve below, which therefore never asks for more than the limit.
    if (static_cast<std::uintmax_t>(status.st_size) > limit) {
        error = StoredFileError::tooLarge;
        return std::nullopt;
    }
    std::string contents;
    contents.reserve(static_cast<std::size_t>(status.st_size));
    // The size is checked again while reading: the file may grow after fstat.
    if (!readToEnd(file.get(), contents, limit, error))
        return std::nullopt;
    return contents;
}

// True where the file itself was turned down (its kind, size or owner, or a link), false for
// failures such as a missing file or denied permission.
bool isRefusedForWhatItIs(const std::error_code& readError)
{
    // A link put in the file's place is refused by O_NOFOLLOW with ELOOP.
    return readError.category() == storedFileCategory() ||
           readError == std::errc::too_many_symbolic_link_levels;
}

// The caller owns the returned descriptor and must close it; -1 means failure, with the reason in
// error. The mode 0600 applies only to a file created here, while an existing one keeps its mode
// and contents.
int openOwnFileForAppending(const fs::path& path, std::error_code& error)
{
    error.clear();
    FileDescriptor file(::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    if (!file.valid()) {
        error = lastError();
        return -1;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        error = lastError();
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        error = StoredFileError::notRegular;
        return -1;
    }
    if (status.st_uid != ::geteuid()) {
        error = StoredFileError::foreignOwner;
        return -1;
    }
    // Gives up ownership, as the destructor would otherwise close the descriptor being returned.
    return file.release();
}

// Unlike readStoredFile(), follows links and checks neither kind nor owner. It asks for no size
// beforehand but reads until the end, so files that report a size of 0, as many under /proc do,
// also come back whole.
std::optional<std::string> readFile(const fs::path& path, std::error_code& error)
{
    error.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        error = lastError();
        return std::nullopt;
    }
    std::string contents;
    if (!readToEnd(file.get(), contents, contents.max_size(), error))
        return std::nullopt;
    return contents;
}

bool writeFileAtomically(const fs::path& path, std::string_view contents, std::error_code& error,
                         std::optional<fs::perms> mode)
{
    error.clear();
    // A bare name such as "notes.txt" has an empty parent path, which could not be opened as a
    // folder below.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string baseName = path.filename().string();

    // The temporary file must sit in the target's folder so that the rename stays on one file system.
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / ("." + baseName + ".tmp-" + randomSuffix());
        // 0666 so that the umask decides a new file's mode, as for any other file the program creates.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another suffix; any other error would come back each
        // time. After 100 taken names the last EEXIST is what gets reported.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    FileDescriptor file(fd);
    if (!file.valid()) {
        error = lastError();
        return false;
    }

    auto fail = [&] {
        // Taken first, because close and unlink may change errno.
        error = lastError();
        file.close();
        ::unlink(temporary.c_str());
        return false;
    };

    // The mode given wins, then that of the file being replaced; with neither, the umask's result
    // stays. Replacing a 0640 file thus gives 0640, which fchmod sets regardless of the umask.
    std::optional<mode_t> wantedMode;
    if (mode) {
        wantedMode = static_cast<mode_t>(*mode) & 07777;
    } else {
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0)
            wantedMode = existing.st_mode & 07777;
    }
    if (wantedMode && ::fchmod(file.get(), *wantedMode) != 0)
        return fail();
    if (!writeAll(file.get(), contents))
        return fail();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(file.get()) != 0)
        return fail();
    // Closing can still report a failed write, so it is checked while the old file is in place.
    if (!file.close()) {
        error = lastError();
        ::unlink(temporary.c_str());
        return false;
    }
    // The target changes in this one step: a reader opening it finds the old contents or the new,
    // never a part.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = lastError();
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here does not undo a completed replacement.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid())
        ::fsync(directory.get());
    return true;
}

} // namespace calmora::platform
