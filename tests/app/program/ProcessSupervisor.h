#pragma once

// Runs a test program in a child process and makes sure nothing it started outlives it: the parent is a
// child subreaper, so every process the test starts, detached ones included, ends up as its child once
// its own parent is gone. After the test, whatever still runs is reported, killed and counted as a
// failure. The parent also copies the test's standard output and error to its own and to a file the test
// can read back (CALMORA_CAPTURED_OUTPUT), and ends a test that runs past its bound.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace calmora::test {

struct ChildProcess {
    pid_t pid = 0;
    std::string name;
    bool exited = false; // a zombie waiting to be reaped
};

// The processes whose parent is this one, from /proc.
inline std::vector<ChildProcess> childProcesses()
{
    std::vector<ChildProcess> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        // "PID (COMM) STATE PPID ...": the command may hold blanks and parentheses, so read after the last
        // ')'.
        const auto close = text.rfind(')');
        const auto open = text.find('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid()) {
            children.push_back(ChildProcess{static_cast<pid_t>(std::atoi(text.c_str())),
                                            text.substr(open + 1, close - open - 1), state == 'Z'});
        }
    }
    return children;
}

inline void reapExited()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Runs `test` in a child process and gives its exit status, or 1 when it failed, was ended or left
// processes behind.
inline int runSupervised(const std::function<int()>& test, std::chrono::seconds bound)
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    char capturePath[] = "/tmp/calmora-captured-output-XXXXXX";
    const int capture = ::mkstemp(capturePath);
    int output[2];
    if (capture < 0 || ::pipe(output) != 0) {
        std::perror("supervisor");
        return 1;
    }
    ::setenv("CALMORA_CAPTURED_OUTPUT", capturePath, 1);
    const pid_t supervisor = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The test ends with its supervisor, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != supervisor)
            std::_Exit(1);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        ::close(capture);
        std::exit(test());
    }
    ::close(output[1]);

    const auto copy = [&](int timeoutMs) {
        pollfd ready{output[0], POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0)
            return false;
        char buffer[8192];
        const auto count = ::read(output[0], buffer, sizeof buffer);
        if (count <= 0)
            return false;
        [[maybe_unused]] auto shown = ::write(STDOUT_FILENO, buffer, static_cast<std::size_t>(count));
        [[maybe_unused]] auto kept = ::write(capture, buffer, static_cast<std::size_t>(count));
        return true;
    };

    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    bool ended = false;
    bool timedOut = false;
    while (!ended) {
        copy(100);
        // Reaps the test and, meanwhile, every process that was handed to this one.
        for (pid_t reaped; (reaped = ::waitpid(-1, &status, WNOHANG)) > 0;) {
            if (reaped == child) {
                ended = true;
                break;
            }
        }
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stdout, "supervisor: the test ran longer than %llds; ending it\n",
                         static_cast<long long>(bound.count()));
            timedOut = true;
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ended = true;
        }
    }
    while (copy(0)) {
    }

    // What still runs once the test has ended was left behind; a process on its way out gets a generous
    // moment, as a loaded machine may be slow to let it end.
    std::vector<ChildProcess> leftovers;
    const auto graceEnd = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    do {
        reapExited();
        leftovers.clear();
        for (const auto& process : childProcesses()) {
            if (!process.exited)
                leftovers.push_back(process);
        }
        if (!leftovers.empty())
            ::usleep(50 * 1000);
    } while (!leftovers.empty() && std::chrono::steady_clock::now() < graceEnd);
    for (const auto& process : leftovers) {
        std::fprintf(stdout, "supervisor: left behind: %d (%s)\n", process.pid, process.name.c_str());
        ::kill(process.pid, SIGKILL);
    }
    // Killed processes may leave children of their own, which come here in turn.
    for (int round = 0; round < 100 && !childProcesses().empty(); ++round) {
        for (const auto& process : childProcesses()) {
            if (!process.exited)
                ::kill(process.pid, SIGKILL);
        }
        ::usleep(20 * 1000);
        reapExited();
    }
    std::fflush(stdout);
    ::close(output[0]);
    ::close(capture);
    ::unlink(capturePath);
    if (timedOut || !leftovers.empty())
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace calmora::test
