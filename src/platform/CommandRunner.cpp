#include "platform/CommandRunner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace calmora::platform {

namespace {

std::vector<char*> argumentPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

std::string describeEnd(int status)
{
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return {};
}

struct ProgramsDescriptorLimit {
    std::mutex mutex;
    std::optional<rlim_t> soft;
};

ProgramsDescriptorLimit& programsDescriptorLimit()
{
    static ProgramsDescriptorLimit limit;
    return limit;
}

// The limits of open descriptors a program is to start with, when a soft limit is set for programs; made
// before a fork, since the child may then only make async-signal-safe calls.
std::optional<rlimit> descriptorLimitForAProgram()
{
    std::optional<rlim_t> soft;
    {
        auto& limit = programsDescriptorLimit();
        std::lock_guard lock(limit.mutex);
        soft = limit.soft;
    }
    rlimit own{};
    if (!soft || ::getrlimit(RLIMIT_NOFILE, &own) != 0)
        return std::nullopt;
    own.rlim_cur = std::min(*soft, own.rlim_max);
    return own;
}

// What a child whose program could not be run writes to its report pipe: a negative pid, then errno.
struct ExecFailure {
    int pid = -1;
    int error = 0;
};

// In a child between fork and exec, so async-signal-safe calls only: tells `report` why the program
// cannot run and ends.
[[noreturn]] void failInChild(int report)
{
    const ExecFailure failure{-1, errno};
    [[maybe_unused]] auto written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// In a child between fork and exec: standard input and error on /dev/null, standard output there too
// or on `output` when given, the limit of descriptors the program is to have; then runs it.
[[noreturn]] void execWithStreams(char* const* argv, const std::optional<rlimit>& descriptorLimit, int output,
                                  int report)
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 ||
        ::dup2(output >= 0 ? output : null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0)
        failInChild(report);
    if (null > STDERR_FILENO)
        ::close(null);
    if (descriptorLimit && ::setrlimit(RLIMIT_NOFILE, &*descriptorLimit) != 0)
        failInChild(report);
    ::execvp(argv[0], argv);
    failInChild(report);
}

// Reads what a child wrote to its report pipe before it ran its program (nothing when it did: the
// write end closes on exec); the errno of an exec that failed.
std::optional<int> execFailureOf(int report)
{
    ExecFailure failure;
    if (::read(report, &failure, sizeof failure) != static_cast<ssize_t>(sizeof failure))
        return std::nullopt;
    return failure.error;
}

} // namespace

void setDescriptorLimitForPrograms(std::optional<rlim_t> soft)
{
    auto& limit = programsDescriptorLimit();
    std::lock_guard lock(limit.mutex);
    limit.soft = soft;
}

CommandResult runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                         CommandOutput output)
{
    CommandResult result;
    if (argv.empty()) {
        result.error = "no program given";
        return result;
    }
    int outputPipe[2] = {-1, -1};
    if (output == CommandOutput::capture && ::pipe2(outputPipe, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    const auto closeOutputWriter = [&] {
        if (outputPipe[1] >= 0)
            ::close(std::exchange(outputPipe[1], -1));
    };
    const auto closeOutput = [&] {
        if (outputPipe[0] >= 0)
            ::close(std::exchange(outputPipe[0], -1));
    };
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        closeOutputWriter();
        closeOutput();
        return result;
    }
    // Everything the child needs is made here: after fork it may only make async-signal-safe calls.
    auto pointers = argumentPointers(argv);
    const auto descriptorLimit = descriptorLimitForAProgram();
    const pid_t pid = ::fork();
    if (pid == 0)
        execWithStreams(pointers.data(), descriptorLimit, outputPipe[1], report[1]);
    const int forkError = errno;
    ::close(report[1]);
    closeOutputWriter();
    std::optional<int> startError;
    if (pid < 0)
        startError = forkError;
    else if ((startError = execFailureOf(report[0])))
        ::waitpid(pid, nullptr, 0);
    ::close(report[0]);
    if (startError) {
        closeOutput();
        result.error = std::strerror(*startError);
        return result;
    }
    result.started = true;

    // Output is read while waiting, so a program that writes more than a pipe holds still ends.
    const auto drainOutput = [&] {
        if (outputPipe[0] < 0)
            return;
        char buffer[4096];
        for (;;) {
            pollfd readable{outputPipe[0], POLLIN, 0};
            if (::poll(&readable, 1, 0) <= 0)
                return;
            const ssize_t count = ::read(outputPipe[0], buffer, sizeof buffer);
            if (count <= 0)
                return;
            result.output.append(buffer, static_cast<std::size_t>(count));
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        drainOutput();
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            result.error = std::strerror(errno);
            closeOutput();
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timedOut = true;
            result.error = "did not finish within " + std::to_string(bound.count()) + " ms";
            closeOutput();
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    drainOutput();
    closeOutput();
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else
        result.error = describeEnd(status);
    return result;
}

std::optional<pid_t> startDetached(const std::vector<std::string>& argv, std::string& error)
{
    if (argv.empty()) {
        error = "no program given";
        return std::nullopt;
    }
    // Everything the children need is prepared here: after fork only async-signal-safe calls are made.
    auto pointers = argumentPointers(argv);
    const auto descriptorLimit = descriptorLimitForAProgram();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return std::nullopt;
    }
    if (middle == 0) {
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0)
            execWithStreams(pointers.data(), descriptorLimit, -1, report[1]);
        const int started[2] = {static_cast<int>(child), 0};
        [[maybe_unused]] auto written = ::write(report[1], started, sizeof(started));
        ::_exit(child < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    ::waitpid(middle, &status, 0);
    int message[2] = {-1, 0};
    const bool gotPid = ::read(report[0], message, sizeof(message)) == static_cast<ssize_t>(sizeof(message));
    // The write end closes on a successful exec (close-on-exec), so this read ends at once then.
    const auto execFailure = execFailureOf(report[0]);
    ::close(report[0]);
    if (!gotPid || message[0] <= 0) {
        error = "cannot start " + argv[0];
        return std::nullopt;
    }
    if (execFailure) {
        error = "cannot start " + argv[0] + ": " + std::strerror(*execFailure);
        return std::nullopt;
    }
    return static_cast<pid_t>(message[0]);
}

} // namespace calmora::platform
