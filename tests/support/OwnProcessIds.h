#pragma once

// A test that chooses which process ids its processes take does so among processes of its own: in a
// process-id namespace of its own, with a /proc of that namespace, no other program of the machine takes an
// id it chose first, and the machine's own ids go on as they would without it.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace calmora::test {

// Runs `body` in a child process that is the first of a process-id namespace of its own (needs root), with
// that namespace's /proc mounted in place of the machine's, for it alone. The body's EXPECTs and ASSERTs
// print as they fail there; the answer is "" when it ran without a failure, or what went wrong.
inline std::string inOwnProcessIds(const std::function<void()>& body)
{
    const pid_t outer = ::fork();
    if (outer < 0)
        return "no fork";
    if (outer == 0) {
        // The namespace takes the children made from here on, the first of which is its process 1.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            ::_exit(2);
        const pid_t first = ::fork();
        if (first == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(3);
            body();
            // Without the test program's own ending (its static objects are the parent's).
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        if (first < 0 || ::waitpid(first, &status, 0) != first)
            ::_exit(4);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
    }
    int status = 0;
    if (::waitpid(outer, &status, 0) != outer || !WIFEXITED(status))
        return "the child ended without a status";
    switch (WEXITSTATUS(status)) {
    case 0:
        return "";
    case 1:
        return "it failed (above)";
    case 2:
        return "no process-id namespace could be made here";
    case 3:
        return "no /proc of its own could be mounted";
    default:
        return "the namespace's first process was lost";
    }
}

// Has the kernel give the ids after `id` next in this process's namespace; whether it could.
inline bool giveIdsAfter(pid_t id)
{
    std::ofstream lastId("/proc/sys/kernel/ns_last_pid");
    lastId << id << std::flush;
    return lastId.good();
}

} // namespace calmora::test
