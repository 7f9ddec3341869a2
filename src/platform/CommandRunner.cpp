#include "platform/CommandRunner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

} // namespace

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputPipe[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto pointers = argumentPointers(argv);
    pid_t pid = 0;
    const int spawnError = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (outputPipe[1] >= 0)
        ::close(outputPipe[1]);
    if (spawnError != 0) {
        if (outputPipe[0] >= 0)
            ::close(outputPipe[0]);
        result.error = std::strerror(spawnError);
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
    const auto closeOutput = [&] {
        if (outputPipe[0] >= 0)
            ::close(outputPipe[0]);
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
        if (child == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            ::execvp(pointers[0], pointers.data());
            // Tell the parent the exec failed: a negative pid followed by errno.
            const int failure[2] = {-1, errno};
            [[maybe_unused]] auto written = ::write(report[1], failure, sizeof(failure));
            ::_exit(127);
        }
        const int started[2] = {static_cast<int>(child), 0};
        [[maybe_unused]] auto written = ::write(report[1], started, sizeof(started));
        ::_exit(child < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    ::waitpid(middle, &status, 0);
    int message[2] = {-1, 0};
    int execFailure[2] = {0, 0};
    const bool gotPid = ::read(report[0], message, sizeof(message)) == static_cast<ssize_t>(sizeof(message));
    // The write end closes on a successful exec (close-on-exec), so this read ends at once then.
    const bool execFailed =
        ::read(report[0], execFailure, sizeof(execFailure)) == static_cast<ssize_t>(sizeof(execFailure));
    ::close(report[0]);
    if (!gotPid || message[0] <= 0) {
        error = "cannot start " + argv[0];
        return std::nullopt;
    }
    if (execFailed) {
        error = "cannot start " + argv[0] + ": " + std::strerror(execFailure[1]);
        return std::nullopt;
    }
    return static_cast<pid_t>(message[0]);
}

} // namespace calmora::platform
