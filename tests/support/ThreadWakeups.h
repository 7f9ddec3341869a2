#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace calmora::test {

// Which switches count: a thread taken off a processor while it runs, as a busy machine does now and then,
// counts with `all`; with `slept` only its own sleeps and waits count.
enum class Switches { all, slept };

// How often threads of process `pid` (0: this one) were switched to, voluntarily or not: each time a
// thread wakes from a sleep, a timer or a wait for a reply counts once. Summed over the threads whose
// name starts with `namePrefix` (empty: every thread), but thread `leaveOut`, or only thread `only`;
// threads that ended meanwhile drop out.
inline std::uint64_t threadWakeups(pid_t pid = 0, const std::string& namePrefix = {}, pid_t leaveOut = 0,
                                   pid_t only = 0, Switches counted = Switches::all)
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
            const bool slept = line.starts_with("voluntary_ctxt_switches:");
            const bool switchedOut = line.starts_with("nonvoluntary_ctxt_switches:");
            if (slept || (switchedOut && counted == Switches::all))
                total += std::stoull(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

// The threads of this process whose name starts with `namePrefix`.
inline std::vector<pid_t> threadsNamed(const std::string& namePrefix)
{
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with(namePrefix))
            threads.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
    }
    return threads;
}

// The processor time thread `thread` of this process has spent so far, user and system (to a clock tick).
inline std::chrono::milliseconds threadCpuTime(pid_t thread)
{
    std::ifstream stat(std::filesystem::path("/proc/self/task") / std::to_string(thread) / "stat");
    std::string line;
    if (!std::getline(stat, line))
        return {};
    // utime and stime are the 14th and 15th fields, the 12th and 13th after the name, which is in
    // parentheses and may hold spaces.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int skipped = 0; skipped < 11; ++skipped)
        fields >> field;
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    fields >> user >> system;
    const auto ticksPerSecond = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    return std::chrono::milliseconds((user + system) * 1000 / ticksPerSecond);
}

// Whether thread `thread` of this process is switched out and waits (its state is sleeping; a thread that
// runs, or only waits for a processor, is running), and when `syscalls` are given, in one of those system
// calls. A thread seen waiting has every wakeup so far counted in threadWakeups, so a
// test can take that count as the one the thread keeps while nothing wakes it.
inline bool threadWaits(pid_t thread, std::initializer_list<long> syscalls = {})
{
    const auto task = std::filesystem::path("/proc/self/task") / std::to_string(thread);
    // The state follows the name, which is in parentheses and may hold spaces.
    std::ifstream stat(task / "stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto nameEnd = line.rfind(") ");
    if (nameEnd == std::string::npos || nameEnd + 2 >= line.size())
        return false;
    const char state = line[nameEnd + 2];
    if (state != 'S' && state != 'D')
        return false;
    if (syscalls.size() == 0)
        return true;
    // "running", or the number of the call it is blocked in followed by the call's arguments.
    std::ifstream syscall(task / "syscall");
    long number = -1;
    if (!(syscall >> number))
        return false;
    for (const long each : syscalls) {
        if (each == number)
            return true;
    }
    return false;
}

} // namespace calmora::test
