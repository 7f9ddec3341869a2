#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace calmora::platform {

// The ids of all processes of the machine, from /proc, in ascending order; empty when /proc cannot be read.
std::vector<pid_t> listProcessIds();

// The process's executable (/proc/PID/exe, at most 4096 bytes); nothing when it cannot be read (a
// process of another user, a kernel thread, one that has ended).
std::optional<std::string> executablePath(pid_t pid);

// The short command name (/proc/PID/comm, without its line feed).
std::optional<std::string> commandName(pid_t pid);

// The process's arguments (/proc/PID/cmdline), the program first; nothing when it cannot be read.
std::optional<std::vector<std::string>> commandLine(pid_t pid);

// The parent's process id (/proc/PID/stat).
std::optional<pid_t> parentProcessId(pid_t pid);

} // namespace calmora::platform
