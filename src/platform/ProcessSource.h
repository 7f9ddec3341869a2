#pragma once

#include "platform/ProcessList.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calmora::platform {

// Follows one process, not its id (which the system hands out again once the process has ended).
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    virtual bool hasEnded() const = 0;
};

// The running processes of the machine, as the process hider sees them.
class ProcessSource {
public:
    virtual ~ProcessSource() = default;
    // The ids of all processes, in ascending order.
    virtual std::vector<pid_t> processIds() const = 0;
    // The process's executable; nothing when it cannot be read.
    virtual std::optional<std::string> executablePath(pid_t pid) const = 0;
    // The flatpak application whose sandbox the process runs in; nothing outside a sandbox.
    virtual std::optional<std::string> flatpakApplicationId(pid_t pid) const = 0;
    // What tells this run of the process id from an earlier one; nothing once the process has ended.
    virtual std::optional<ProcessStamp> processStamp(pid_t pid) const = 0;
    // A handle on the running process; nullptr when it has ended or cannot be followed. Asking a
    // handle costs less than reading a stamp, but a handle does not see the process exec() another
    // program.
    virtual std::unique_ptr<ProcessHandle> follow(pid_t pid) const = 0;
};

// The processes in /proc (listProcessIds, executablePath, flatpakApplicationId, processStamp).
class ProcProcessSource final : public ProcessSource {
public:
    std::vector<pid_t> processIds() const override;
    std::optional<std::string> executablePath(pid_t pid) const override;
    std::optional<std::string> flatpakApplicationId(pid_t pid) const override;
    std::optional<ProcessStamp> processStamp(pid_t pid) const override;
    // A process file descriptor (pidfd), which becomes readable when the process ends.
    std::unique_ptr<ProcessHandle> follow(pid_t pid) const override;
};

} // namespace calmora::platform
