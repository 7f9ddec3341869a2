#include "platform/ProcessListing.h"

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace calmora::platform {

namespace {

std::optional<pid_t> processIdNamed(std::string_view name)
{
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc{} || end != name.data() + name.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

// Reads the entries of /proc, open as `directory`, from where it stands, at most `chunk` bytes of them at a
// time (the kernel makes as many entries as fit), and calls `each(pid, inode, place)` for every process's
// until it returns false; `place` is where a listing that starts there shows that process first.
template <typename Each>
void readProcessEntries(int directory, std::size_t chunk, Each&& each)
{
    alignas(dirent64) char buffer[16384];
    chunk = std::min(chunk, sizeof(buffer));
    off_t place = ::lseek(directory, 0, SEEK_CUR);
    for (;;) {
        const ssize_t length = ::getdents64(directory, buffer, chunk);
        if (length <= 0)
            return;
        for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (const auto pid = processIdNamed(entry->d_name); pid && !each(*pid, entry->d_ino, place))
                return;
            // An entry tells where the one after it is.
            place = entry->d_off;
            at += entry->d_reclen;
        }
    }
}

FileDescriptor openProc()
{
    return FileDescriptor(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

std::vector<ListedProcess> listProcesses()
{
    std::vector<ListedProcess> processes;
    const auto proc = openProc();
    if (!proc.valid())
        return processes;
    readProcessEntries(proc.get(), SIZE_MAX, [&processes](pid_t pid, ino_t entry, off_t) {
        processes.push_back({pid, entry});
        return true;
    });
    return processes;
}

std::vector<ListedProcess> listProcessesBetween(pid_t after, pid_t upTo)
{
    const auto proc = openProc();
    if (!proc.valid())
        return {};
    // Each id's place is the id and a fixed offset past the entries of /proc's own, which the first
    // process's place tells (read in small steps: the kernel makes every entry that fits).
    std::optional<off_t> offset;
    readProcessEntries(proc.get(), 1024, [&offset](pid_t pid, ino_t, off_t place) {
        offset = place - pid;
        return false;
    });
    if (!offset || *offset <= 0 || ::lseek(proc.get(), *offset + after + 1, SEEK_SET) < 0)
        return listProcesses();
    std::vector<ListedProcess> processes;
    bool inPlace = true;
    // In small steps too: those past `upTo` are made for nothing.
    readProcessEntries(proc.get(), 2048, [&](pid_t pid, ino_t entry, off_t) {
        inPlace = pid > after;
        if (inPlace && pid <= upTo)
            processes.push_back({pid, entry});
        return inPlace && pid < upTo;
    });
    if (!inPlace)
        return listProcesses();
    return processes;
}

std::optional<pid_t> lastIdGiven()
{
    // It is of this process's namespace, and /proc lists the processes of the namespace it was mounted
    // for: it tells nothing of those unless this process is there under its own id.
    char self[16];
    const ssize_t selfLength = ::readlink("/proc/self", self, sizeof(self));
    if (selfLength <= 0 ||
        processIdNamed(std::string_view(self, static_cast<std::size_t>(selfLength))) != ::getpid())
        return std::nullopt;
    // "0.00 0.01 0.05 1/234 LAST\n"
    const FileDescriptor file(::open("/proc/loadavg", O_RDONLY | O_CLOEXEC));
    char buffer[128];
    const ssize_t length = file.valid() ? ::read(file.get(), buffer, sizeof(buffer)) : -1;
    if (length <= 0)
        return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(length));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const auto space = text.rfind(' ');
    return space == std::string_view::npos ? std::nullopt : processIdNamed(text.substr(space + 1));
}

} // namespace calmora::platform
