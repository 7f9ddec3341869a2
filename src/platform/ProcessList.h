#pragma once

#include "platform/FileDescriptor.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calmora::platform {

// The ids of all processes of the machine, from /proc, in ascending order; empty when /proc cannot be read.
std::vector<pid_t> listProcessIds();

// The user the kernel shows as running the process: the owner of its /proc entry, which is root while the
// process is not dumpable (from a change of its user until its next exec()). Nothing once it has ended.
std::optional<uid_t> processOwner(pid_t pid);

// The process's executable (/proc/PID/exe, at most 4096 bytes); nothing when it cannot be read (a
// process of another user, a kernel thread, one that has ended).
std::optional<std::string> executablePath(pid_t pid);

// The short command name (/proc/PID/comm, without its line feed).
std::optional<std::string> commandName(pid_t pid);

// The process's arguments (/proc/PID/cmdline), the program first; nothing when it cannot be read.
std::optional<std::vector<std::string>> commandLine(pid_t pid);

// The parent's process id (/proc/PID/stat).
std::optional<pid_t> parentProcessId(pid_t pid);

// What tells one run of a process id from another: its start time (clock ticks after boot) and its short
// command name, which exec() changes. Read from /proc/PID/stat in one read.
struct ProcessStamp {
    std::uint64_t startTime = 0;
    std::string commandName;
    bool operator==(const ProcessStamp&) const = default;
};
std::optional<ProcessStamp> processStamp(pid_t pid);
// The stamp in the text of a /proc/PID/stat file.
std::optional<ProcessStamp> processStampFromStat(std::string_view statText);

// A process of this user, held by its /proc entry: the entry's owner is checked before anything of the
// process is read, and every read goes through that one entry, which gives nothing once the process has
// ended, so that nothing is read of another user's process, even one that takes the process id
// meanwhile. Programs of other accounts choose what their processes' files hold (a command line, the
// files it names), and the helper may run as root.
class OwnProcess {
public:
    // Nothing when the process belongs to another user (to root, unless we are root; a process that
    // made itself undumpable shows as root's), has ended, or has no entry.
    static std::optional<OwnProcess> open(pid_t pid);

    pid_t pid() const { return m_pid; }
    // As executablePath(), commandLine() and processStamp() above.
    std::optional<std::string> executablePath() const;
    std::optional<std::vector<std::string>> commandLine() const;
    std::optional<ProcessStamp> stamp() const;

private:
    OwnProcess(pid_t pid, FileDescriptor entry) : m_pid(pid), m_entry(std::move(entry)) {}

    pid_t m_pid = 0;
    FileDescriptor m_entry;
};

// Whether the process runs in the control group of the systemd unit `unit` (such as "NAME.service"):
// the unit is a path element of one of its hierarchies.
bool runsInSystemdUnit(pid_t pid, std::string_view unit);
// The same for the text of a /proc/PID/cgroup file.
bool cgroupNamesUnit(std::string_view cgroupText, std::string_view unit);

// The flatpak application a process belongs to: the id in its cgroup (every process of a sandbox runs
// in a scope "app-flatpak-ID-N.scope"), else the id its command line asks "flatpak run" to start.
// Nothing for a process outside any sandbox.
std::optional<std::string> flatpakApplicationId(pid_t pid);
// The id of the flatpak scope in the text of a /proc/PID/cgroup file.
std::optional<std::string> flatpakIdFromCgroup(std::string_view cgroupText);
// The application id of a "flatpak run [option]... ID [argument]..." command line.
std::optional<std::string> flatpakIdFromCommandLine(const std::vector<std::string>& arguments);

} // namespace calmora::platform
