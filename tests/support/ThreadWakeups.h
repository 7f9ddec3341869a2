#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace calmora::test {

// How often threads of process `pid` (0: this one) were switched to, voluntarily or not: each time a
// thread wakes from a sleep, a timer or a wait for a reply counts once. Summed over the threads whose
// name starts with `namePrefix` (empty: every thread), but thread `leaveOut`, or only thread `only`;
// threads that ended meanwhile drop out.
inline std::uint64_t threadWakeups(pid_t pid = 0, const std::string& namePrefix = {}, pid_t leaveOut = 0,
                                   pid_t only = 0)
{
    namespace fs = std::filesystem;
    const fs::path tasks =
        fs::path("/proc") / (pid == 0 ? std::string("self") : std::to_string(pid)) / "task";
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        const auto id = task.path().filename().string();
        if ((leaveOut != 0 && id == std::to_string(leaveOut)) || (only != 0 && id != std::to_string(only)))
            continue;
        if (!namePrefix.empty()) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (!std::getline(comm, name) || !name.starts_with(namePrefix))
                continue;
        }
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
                if (line.starts_with(key))
                    total += std::stoull(line.substr(std::string(key).size()));
            }
        }
    }
    return total;
}

} // namespace calmora::test
