#pragma once

#include "platform/ProcessList.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace calmora::platform {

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
};

// The processes in /proc (listProcessIds, executablePath, flatpakApplicationId, processStamp).
class ProcProcessSource final : public ProcessSource {
public:
    std::vector<pid_t> processIds() const override;
    std::optional<std::string> executablePath(pid_t pid) const override;
    std::optional<std::string> flatpakApplicationId(pid_t pid) const override;
    std::optional<ProcessStamp> processStamp(pid_t pid) const override;
};

} // namespace calmora::platform
