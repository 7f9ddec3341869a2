#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace calmora::platform {

// What became of one run of a program.
struct CommandResult {
    bool started = false;
    bool timedOut = false;         // killed after the bound ran out
    std::optional<int> exitStatus; // when it exited normally
    std::string error;             // why it could not be started, or how it ended abnormally
    std::string output;            // its standard output, when it was asked for
};

enum class CommandOutput { discard, capture };

// Runs `argv` (argv[0] looked up in PATH; no shell) with standard input and error on /dev/null and
// standard output there too or captured, and waits at most `bound` for it to exit; a program still
// running then is killed.
CommandResult runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                         CommandOutput output = CommandOutput::discard);

// Starts `argv` (no shell) detached from us: in a session of its own, not our child, standard streams
// on /dev/null. Returns its process id, or nothing with `error` set.
std::optional<pid_t> startDetached(const std::vector<std::string>& argv, std::string& error);

// The soft limit of open descriptors that every program started here gets from now on; nothing (as at
// start): the one this process has. A process that raises its own limit sets the one it started with,
// since programs expect the usual limit (some loop over every descriptor up to it, or hand descriptors
// past FD_SETSIZE to select()). Never above the hard limit.
void setDescriptorLimitForPrograms(std::optional<rlim_t> soft);

} // namespace calmora::platform
