#pragma once

// Processes and files that the helper meets as it looks for browsers, made to be as odd as another
// program may make them.

#include "support/Eventually.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace calmora::test {

// A process that the helper takes for a browser's: its program is a copy of the shell named "chromium"
// in a folder of its own, run with `arguments` after a script that waits until its input ends, which it
// does when the object goes. Run by this user, or by "nobody" (needs root). `heldDescriptor`, when given,
// stays open in it (a listening socket that it then holds).
class StandInBrowser {
public:
    enum class User { same, nobody };

    explicit StandInBrowser(const std::vector<std::string>& arguments, User user = User::same,
                            int heldDescriptor = -1)
    {
        const auto program = m_folder.path() / "chromium";
        std::filesystem::copy_file("/bin/sh", program);
        // Another user runs it from there too.
        std::filesystem::permissions(m_folder.path(), std::filesystem::perms(0755));
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        if (user == User::nobody) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody)
                throw std::runtime_error("no user nobody");
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
        // Everything the child uses is made before the fork: it runs only system calls.
        std::vector<std::string> all = {"chromium", "-c", "read line"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string path = program.string();
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::dup2(input[0], STDIN_FILENO) < 0 ||
                (heldDescriptor >= 0 && ::fcntl(heldDescriptor, F_SETFD, 0) != 0) ||
                (user == User::nobody && (::setgid(gid) != 0 || ::setuid(uid) != 0)) ||
                ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
                ::_exit(1);
            ::execv(path.c_str(), argv.data());
            ::_exit(1);
        }
        ::close(input[0]);
        m_input = input[1];
        if (m_pid < 0)
            throw std::runtime_error("no fork");
        // A browser from the moment it runs the copy.
        const auto exe = "/proc/" + std::to_string(m_pid) + "/exe";
        if (!eventually([&] {
                std::error_code error;
                return std::filesystem::read_symlink(exe, error) == program;
            }))
            throw std::runtime_error("the stand-in browser did not start");
    }
    ~StandInBrowser()
    {
        ::close(m_input);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    StandInBrowser(const StandInBrowser&) = delete;
    StandInBrowser& operator=(const StandInBrowser&) = delete;

    pid_t pid() const { return m_pid; }

private:
    TempDir m_folder;
    pid_t m_pid = -1;
    int m_input = -1;
};

// A profile folder whose DevToolsActivePort no browser wrote: a link to /dev/zero (read without end), a
// FIFO that nobody writes (an open that waits for good), or a file of 100 MB without a line end.
class OddProfileFolder {
public:
    enum class Kind { linkToDevZero, fifo, hundredMegabytesWithoutLineEnd };

    explicit OddProfileFolder(Kind kind) : m_kind(kind)
    {
        const auto file = portFile();
        switch (kind) {
        case Kind::linkToDevZero:
            std::filesystem::create_symlink("/dev/zero", file);
            break;
        case Kind::fifo:
            if (::mkfifo(file.c_str(), 0600) != 0)
                throw std::runtime_error("no FIFO");
            break;
        case Kind::hundredMegabytesWithoutLineEnd:
            // Holes, which read as zeros: no disk is used.
            writeFile(file, "");
            std::filesystem::resize_file(file, 100 * 1024 * 1024);
            break;
        }
    }
    ~OddProfileFolder()
    {
        // A reader waiting on the FIFO is let go: a writer comes and goes, and it reads the end.
        if (m_kind == Kind::fifo) {
            const int writer = ::open(portFile().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
    }
    OddProfileFolder(const OddProfileFolder&) = delete;
    OddProfileFolder& operator=(const OddProfileFolder&) = delete;

    const std::filesystem::path& path() const { return m_folder.path(); }
    std::filesystem::path portFile() const { return path() / "DevToolsActivePort"; }

private:
    TempDir m_folder;
    Kind m_kind;
};

// Another process that opens and closes `file` `perSecond` times a second until the object goes, as a
// backup, an indexer or a search through the files does to a program file.
class FileOpeningFlood {
public:
    FileOpeningFlood(const std::filesystem::path& file, long perSecond)
    {
        const std::string path = file.string();
        const long period = 1'000'000'000L / perSecond;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            timespec next{};
            ::clock_gettime(CLOCK_MONOTONIC, &next);
            for (;;) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                next.tv_nsec += period;
                next.tv_sec += next.tv_nsec / 1'000'000'000L;
                next.tv_nsec %= 1'000'000'000L;
                ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
        }
        if (m_pid < 0)
            throw std::runtime_error("no fork");
    }
    ~FileOpeningFlood()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    FileOpeningFlood(const FileOpeningFlood&) = delete;
    FileOpeningFlood& operator=(const FileOpeningFlood&) = delete;

private:
    pid_t m_pid = -1;
};

} // namespace calmora::test
