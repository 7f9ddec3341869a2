/*
 * Reads facts about processes from the text files and links under /proc, and works out which
 * systemd unit or flatpak application a process belongs to. Reading is kept apart from parsing:
 * the functions that take a process id fetch the text, and the ones that take text interpret it
 * without touching the system. A process may end between any two reads, so a failed read yields an
 * empty optional (or false) instead of an error. OwnProcess uses the same readers and parsers, but
 * opens the files relative to one held directory entry.
 */
#include "platform/ProcessList.h"

#include "platform/FileDescriptor.h"
#include "platform/ProcessListing.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace calmora::platform {

namespace {

std::string procPath(pid_t pid, const char* entry)
{
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

// What is left to read of a file of /proc (these are small, made as they are read).
std::optional<std::string> readOpened(const FileDescriptor& file)
{
    if (!file.valid())
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(file.get(), buffer, sizeof(buffer));
        // A signal that interrupts the read before any data came is no failure; the read is simply
        // repeated.
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return std::nullopt;
        // Only a read of zero bytes marks the end. The size reported for files of /proc is no
        // guide, and a single read may return less than the whole.
        if (length == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(length));
    }
}

std::optional<std::string> readSmallFile(const std::string& path)
{
    return readOpened(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
}

// The stamp in a process's stat file, read with one system call into a buffer on the stack: a look at
// every process asks this of many.
std::optional<ProcessStamp> stampOfOpened(const FileDescriptor& file)
{
    if (!file.valid())
        return std::nullopt;
    char buffer[1024];
    // The stamp needs only the first 22 fields, numbers of at most 20 digits besides the short
    // command name, so they fit in the buffer; whatever is cut off lies after them.
    const ssize_t length = ::read(file.get(), buffer, sizeof(buffer));
    if (length <= 0)
        return std::nullopt;
    return processStampFromStat(std::string_view(buffer, static_cast<std::size_t>(length)));
}

// The arguments in the text of a /proc/PID/cmdline file.
std::vector<std::string> argumentsFromCmdline(std::string_view text)
{
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        // Each argument ends in a NUL. "a\0\0b\0" gives "a", "" and "b": empty arguments are kept,
        // and the last NUL adds none. A text without a final NUL still yields its last piece.
        auto end = text.find('\0', start);
        if (end == std::string_view::npos)
            end = text.size();
        arguments.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// Application ids are reverse domain names of at least three elements: letters, digits, "_" and "-".
bool isFlatpakId(std::string_view id)
{
    // With no dot at either end and no two in a row, every element has at least one character, so
    // the count of dots below gives the number of elements.
    if (id.empty() || id.size() > 255 || id.front() == '.' || id.back() == '.')
        return false;
    int dots = 0;
    char previous = '\0';
    for (const char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-' || c == '.';
        if (!allowed || (c == '.' && previous == '.'))
            return false;
        dots += c == '.' ? 1 : 0;
        previous = c;
    }
    // Two dots separate three elements: "org.example.App" passes, "example.App" does not.
    return dots >= 2;
}

// "flatpak run" options that take their value as the next argument.
bool takesSeparateValue(std::string_view option)
{
    static constexpr std::string_view options[] = {"--command",
                                                   "--branch",
                                                   "--arch",
                                                   "--runtime",
                                                   "--runtime-version",
                                                   "--commit",
                                                   "--cwd",
                                                   "--env",
                                                   "--unset-env",
                                                   "--filesystem",
                                                   "--nofilesystem",
                                                   "--share",
                                                   "--unshare",
                                                   "--socket",
                                                   "--nosocket",
                                                   "--device",
                                                   "--nodevice",
                                                   "--allow",
                                                   "--disallow",
                                                   "--talk-name",
                                                   "--own-name",
                                                   "--system-talk-name",
                                                   "--system-own-name",
                                                   "--persist",
                                                   "--app-path",
                                                   "--usr-path",
                                                   "--parent-pid",
                                                   "--instance-id-fd",
                                                   "--runtime-commit",
                                                   "--log-session-bus",
                                                   "--add-policy",
                                                   "--remove-policy",
                                                   "--env-fd"};
    // Compared as whole words; the caller has already set aside the "--option=value" form, which
    // carries its value with it.
    for (const auto candidate : options) {
        if (option == candidate)
            return true;
    }
    return false;
}

} // namespace

std::vector<pid_t> listProcessIds()
{
    std::vector<pid_t> ids;
    for (const auto& process : listProcesses())
        ids.push_back(process.pid);
    // The order of listProcesses() is not relied on; the ascending order promised to callers is
    // made here.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<uid_t> processOwner(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/%d", static_cast<int>(pid));
    struct stat status {};
    if (::stat(path, &status) != 0)
        return std::nullopt;
    return status.st_uid;
}

std::optional<std::string> executablePath(pid_t pid)
{
    char buffer[4096];
    const ssize_t length = ::readlink(procPath(pid, "exe").c_str(), buffer, sizeof(buffer));
    // readlink() cuts a long target without saying so and adds no NUL. A completely filled buffer
    // may therefore hold a shortened path, and is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer))
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<std::string> commandName(pid_t pid)
{
    auto name = readSmallFile(procPath(pid, "comm"));
    if (name && !name->empty() && name->back() == '\n')
        name->pop_back();
    return name;
}

std::optional<std::vector<std::string>> commandLine(pid_t pid)
{
    const auto text = readSmallFile(procPath(pid, "cmdline"));
    if (!text)
        return std::nullopt;
    // A file that reads as empty, as a kernel thread's does, gives an empty list, which is not the
    // same as nothing; callers must check the size before taking the first argument.
    return argumentsFromCmdline(*text);
}

std::optional<pid_t> parentProcessId(pid_t pid)
{
    const auto stat = readSmallFile(procPath(pid, "stat"));
    if (!stat)
        return std::nullopt;
    // "pid (comm) state ppid ...": the command may hold spaces and parentheses, so read after the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // After "42 (my prog) S 1 ..." is cut behind the parenthesis, the first word is the state "S"
    // and the second the parent, 1.
    std::istringstream rest(stat->substr(close + 1));
    std::string state;
    long parent = 0;
    if (!(rest >> state >> parent))
        return std::nullopt;
    return static_cast<pid_t>(parent);
}

std::optional<ProcessStamp> processStampFromStat(std::string_view statText)
{
    // "pid (comm) state ppid ... starttime ...": the start time is the 22nd field, the 20th after the
    // command, which may itself hold spaces and parentheses.
    const auto open = statText.find('(');
    // The first "(" and the last ")" enclose the name whatever it contains: "7 (a) b) S 1" gives
    // "a) b". Stopping at the first ")" would shift every field after it.
    const auto close = statText.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcessStamp stamp;
    stamp.commandName = std::string(statText.substr(open + 1, close - open - 1));
    std::size_t at = close + 1;
    // Counting starts at 3 because the process id and the command are fields 1 and 2; the state is
    // the first one met here.
    for (int field = 3; field <= 22; ++field) {
        at = statText.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        // When no space follows, find() returns npos, the largest value, and min() turns it into
        // the end of the text.
        const auto end = std::min(statText.find(' ', at), statText.size());
        if (field == 22) {
            const auto [last, error] =
                std::from_chars(statText.data() + at, statText.data() + end, stamp.startTime);
            // The whole field must be a number; a partly read or overflowing start time would make
            // a stamp that matches the wrong process.
            if (error != std::errc{} || last != statText.data() + end)
                return std::nullopt;
            return stamp;
        }
        at = end;
    }
    return std::nullopt;
}

std::optional<ProcessStamp> processStamp(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    return stampOfOpened(FileDescriptor(::open(path, O_RDONLY | O_CLOEXEC)));
}

std::optional<OwnProcess> OwnProcess::open(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/%d", static_cast<int>(pid));
    // O_PATH gives a handle on the directory without opening it for reading, which is enough for
    // fstat() and as the base of readlinkat() and openat(). The owner is checked on this handle,
    // not on the path again, so the check and the later reads concern the same process even if the
    // id is reused in between.
    FileDescriptor entry(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!entry.valid() || ::fstat(entry.get(), &status) != 0 || status.st_uid != ::geteuid())
        return std::nullopt;
    return OwnProcess(pid, std::move(entry));
}

std::optional<std::string> OwnProcess::executablePath() const
{
    char buffer[4096];
    // As in the free function, a result that fills the buffer is taken as cut short and refused.
    const ssize_t length = ::readlinkat(m_entry.get(), "exe", buffer, sizeof(buffer));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer))
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<std::vector<std::string>> OwnProcess::commandLine() const
{
    const auto text = readOpened(FileDescriptor(::openat(m_entry.get(), "cmdline", O_RDONLY | O_CLOEXEC)));
    if (!text)
        return std::nullopt;
    return argumentsFromCmdline(*text);
}

std::optional<ProcessStamp> OwnProcess::stamp() const
{
    return stampOfOpened(FileDescriptor(::openat(m_entry.get(), "stat", O_RDONLY | O_CLOEXEC)));
}

bool cgroupNamesUnit(std::string_view cgroupText, std::string_view unit)
{
    // One line per hierarchy, "N:controllers:/path".
    while (!cgroupText.empty()) {
        const std::size_t lineEnd = std::min(cgroupText.find('\n'), cgroupText.size());
        const std::string_view line = cgroupText.substr(0, lineEnd);
        // Drops the line with its line feed; the last line may lack one, so the count is held to
        // what is left. Being done before any continue, it lets the loop end.
        cgroupText.remove_prefix(std::min(lineEnd + 1, cgroupText.size()));
        // The search starts after the first colon and so passes the hierarchy number. In
        // "0::/system.slice/x.service" the controllers are empty and the match is the second
        // colon; the path begins one character later.
        const std::size_t pathStart = line.find(":/", line.find(':') + 1);
        if (pathStart == std::string_view::npos)
            continue;
        std::string_view path = line.substr(pathStart + 1);
        while (!path.empty()) {
            // The path starts with "/" on each round: at first because ":/" was matched, later
            // because the previous element was cut off right before its slash.
            path.remove_prefix(1); // the "/" before the element
            const std::size_t elementEnd = std::min(path.find('/'), path.size());
            // Elements are compared whole, so "x.service" is not found in
            // "/system.slice/my-x.service". Any level of the path counts, which includes processes
            // in groups below the unit's own.
            if (path.substr(0, elementEnd) == unit)
                return true;
            path.remove_prefix(elementEnd);
        }
    }
    return false;
}

bool runsInSystemdUnit(pid_t pid, std::string_view unit)
{
    const auto cgroup = readSmallFile(procPath(pid, "cgroup"));
    // A process whose cgroup file cannot be read counts as outside the unit.
    return cgroup && cgroupNamesUnit(*cgroup, unit);
}

std::optional<std::string> flatpakIdFromCgroup(std::string_view cgroupText)
{
    static constexpr std::string_view prefix = "app-flatpak-";
    static constexpr std::string_view suffix = ".scope";
    // One line per hierarchy, "N:controllers:/path"; the scope is a path element of any of them.
    std::size_t at = 0;
    while ((at = cgroupText.find(prefix, at)) != std::string_view::npos) {
        // The prefix must open a path element; the same letters in the middle of a longer name do
        // not count.
        const bool startsElement = at > 0 && cgroupText[at - 1] == '/';
        std::size_t end = cgroupText.find_first_of("/\n", at);
        if (end == std::string_view::npos)
            end = cgroupText.size();
        std::string_view element = cgroupText.substr(at, end - at);
        // Moves on before the checks, so that each continue resumes the search behind this match
        // instead of finding it again forever.
        at += prefix.size();
        if (!startsElement || !element.ends_with(suffix))
            continue;
        element.remove_suffix(suffix.size());
        // What remains of "app-flatpak-org.example.App-1234.scope" is "org.example.App-1234".
        element.remove_prefix(prefix.size());
        // The element ends in "-" and the sandbox's instance number.
        const std::size_t dash = element.rfind('-');
        // An id may itself contain "-", so the last one is the separator, and only digits, at
        // least one, may follow it.
        if (dash == std::string_view::npos || dash + 1 == element.size() ||
            element.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
            continue;
        const std::string_view id = element.substr(0, dash);
        if (isFlatpakId(id))
            return std::string(id);
    }
    return std::nullopt;
}

std::optional<std::string> flatpakIdFromCommandLine(const std::vector<std::string>& arguments)
{
    // The shortest useful form is three arguments, "flatpak run ID". Only the file name of the
    // program is compared, so "/usr/bin/flatpak" serves as well.
    if (arguments.size() < 3 || std::filesystem::path(arguments[0]).filename() != "flatpak" ||
        arguments[1] != "run")
        return std::nullopt;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            if (i + 1 < arguments.size() && isFlatpakId(arguments[i + 1]))
                return arguments[i + 1];
            return std::nullopt;
        }
        if (argument.starts_with('-')) {
            // Skips the value too: in "--command sh org.example.App" the word "sh" would otherwise
            // be taken for the application. "--command=sh" is a single argument and needs no skip.
            if (argument.find('=') == std::string::npos && takesSeparateValue(argument))
                ++i;
            continue;
        }
        // The first operand is the application (an "ID//BRANCH" ref names it too).
        const std::string id = argument.substr(0, argument.find('/'));
        // "org.example.App//stable" has been cut at its first slash to "org.example.App". The
        // search ends at this operand either way, since what follows belongs to the application's
        // own arguments.
        if (isFlatpakId(id))
            return id;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> flatpakApplicationId(pid_t pid)
{
    // The cgroup is asked first, as it tells where the process runs, while a command line is only
    // text the process carries. An unreadable cgroup file, or one with no flatpak scope, leads on
    // to the command line.
    if (const auto cgroup = readSmallFile(procPath(pid, "cgroup"))) {
        if (auto id = flatpakIdFromCgroup(*cgroup))
            return id;
    }
    if (const auto arguments = commandLine(pid))
        return flatpakIdFromCommandLine(*arguments);
    return std::nullopt;
}

} // namespace calmora::platform
