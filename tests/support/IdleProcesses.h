#pragma once

// Thousands of processes of another account that do nothing, as a machine shared by many people keeps
// them: what the helper spends as it looks at every process grows with them.

#include <dlfcn.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace calmora::test {

namespace idle_processes {

// What each process runs until it is killed, on a stack of its own but in memory it shares with the
// process that started it: only system calls, nothing of the sanitizers, whose state is that process's.
__attribute__((no_sanitize("address", "thread", "undefined"))) inline int idleUntilKilled(void*)
{
    // It goes with the process that started it, however that one ends.
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    for (;;)
        ::syscall(SYS_ppoll, nullptr, 0, nullptr, nullptr, 0);
}

using Clone = int (*)(int (*)(void*), void*, int, void*, ...);

// The C library's own clone(): ThreadSanitizer's takes every clone for a fork and sets up its state in
// the child, which here would be the starter's own.
inline Clone libraryClone()
{
    void* library = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    void* clone = library ? ::dlsym(library, "clone") : nullptr;
    // The library stays loaded: the process runs on it.
    if (library)
        ::dlclose(library);
    if (!clone)
        throw std::runtime_error("no clone in the C library");
    return reinterpret_cast<Clone>(clone);
}

} // namespace idle_processes

// `count` processes of user `uid` (group `gid`) that sleep while the object lives (needs root). One
// process, run by that user, starts them sharing its memory, so that thousands start within seconds
// where a fork each would copy the test's memory every time; it ends them as the object goes, or as
// the test's process ends.
class IdleProcesses {
public:
    IdleProcesses(std::size_t count, uid_t uid, gid_t gid)
    {
        const auto clone = idle_processes::libraryClone();
        // Made before the fork: the starter allocates nothing.
        std::vector<pid_t> processes(count, -1);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        // What waits in the output buffers is written once: ThreadSanitizer's _exit() flushes the child's
        // copy.
        std::fflush(nullptr);
        m_starter = ::fork();
        if (m_starter == 0) {
            ::close(ready[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(1);
            // Changing user made it undumpable, which shows it and the processes sharing its memory as
            // root's; and took its parent-death signal.
            ::prctl(PR_SET_DUMPABLE, 1);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            constexpr std::size_t kStack = 64 * 1024;
            void* stacks = count == 0 ? nullptr
                                      : ::mmap(nullptr, count * kStack, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (stacks == MAP_FAILED)
                ::_exit(1);
            for (std::size_t index = 0; index < count; ++index) {
                processes[index] =
                    clone(idle_processes::idleUntilKilled, static_cast<char*>(stacks) + (index + 1) * kStack,
                          CLONE_VM | SIGCHLD, nullptr);
                if (processes[index] < 0)
                    ::_exit(1);
            }
            // Told to end by it: waited for, once they run.
            sigset_t end;
            sigemptyset(&end);
            sigaddset(&end, SIGTERM);
            ::sigprocmask(SIG_BLOCK, &end, nullptr);
            [[maybe_unused]] const auto told = ::write(ready[1], "r", 1);
            int signal = 0;
            ::sigwait(&end, &signal);
            for (const pid_t process : processes)
                ::kill(process, SIGKILL);
            for (const pid_t process : processes)
                ::waitpid(process, nullptr, 0);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        m_ready = m_starter > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~IdleProcesses()
    {
        if (m_starter <= 0)
            return;
        ::kill(m_starter, SIGTERM);
        ::waitpid(m_starter, nullptr, 0);
    }
    IdleProcesses(const IdleProcesses&) = delete;
    IdleProcesses& operator=(const IdleProcesses&) = delete;

    // Whether every one of them runs.
    bool ready() const { return m_ready; }

private:
    pid_t m_starter = -1;
    bool m_ready = false;
};

} // namespace calmora::test
