#pragma once

// Processes and files that the helper meets as it looks for browsers, made to be as odd as another
// program may make them.

#include "support/Eventually.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace calmora::test {

// The real, effective and saved user ids a process runs with, and its group ids the same way.
struct ProcessIds {
    uid_t realUser = 0;
    uid_t effectiveUser = 0;
    uid_t savedUser = 0;
    gid_t realGroup = 0;
    gid_t effectiveGroup = 0;
    gid_t savedGroup = 0;

    // All those of user `name` and its group.
    static ProcessIds of(const char* name)
    {
        const passwd* entry = ::getpwnam(name);
        if (!entry)
            throw std::runtime_error(std::string("no user ") + name);
        return {entry->pw_uid, entry->pw_uid, entry->pw_uid, entry->pw_gid, entry->pw_gid, entry->pw_gid};
    }
};

// A process that the helper takes for a browser's: its program is a copy of the shell named "chromium"
// in a folder of its own, run with `arguments` after a script that waits until its input ends, which it
// does when the object goes. Run by this user, or by "nobody" (needs root). `heldDescriptor`, when given,
// stays open in it (a listening socket that it then holds).
class StandInBrowser {
public:
    enum class User { same, nobody };

    explicit StandInBrowser(const std::vector<std::string>& arguments, User user = User::same,
                            int heldDescriptor = -1)
        : StandInBrowser(arguments, std::nullopt, idsOf(user), heldDescriptor)
    {
    }
    // One that first runs with the ids `before` (shown as their effective user's) and becomes the browser,
    // under its own process id and with the ids `after`, once start() is called: as sudo's child runs a
    // program for another user (needs root). With `helper`, the browser then starts a process of its own
    // program as a helper ("--type=zygote"), as a browser does as it starts.
    StandInBrowser(const std::vector<std::string>& arguments, ProcessIds before, ProcessIds after,
                   bool helper)
        : StandInBrowser(arguments, before, after, -1, helper)
    {
    }
    ~StandInBrowser()
    {
        ::close(m_input);
        // Its helper with it.
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    StandInBrowser(const StandInBrowser&) = delete;
    StandInBrowser& operator=(const StandInBrowser&) = delete;

    pid_t pid() const { return m_pid; }
    // Has one made with ids before and after become the browser; whether it runs.
    bool start() { return ::write(m_input, "\n", 1) == 1 && runsTheBrowser(); }

private:
    StandInBrowser(const std::vector<std::string>& arguments, std::optional<ProcessIds> before,
                   std::optional<ProcessIds> ids, int heldDescriptor, bool helper = false)
    {
        // Another user runs it from there too.
        std::filesystem::permissions(m_folder.path(), std::filesystem::perms(0755));
        std::filesystem::copy_file("/bin/sh", program());
        // Everything the child uses is made before the fork: it runs only system calls. The helper waits
        // on the same input (which the shell would take from it).
        std::vector<std::string> all = {"chromium", "-c",
                                        helper ? "exec 3<&0; '" + program().string() +
                                                     "' -c 'read line' --type=zygote <&3 & read line"
                                               : "read line"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string path = program().string();
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            // With root's rights, taken back from the saved id where it kept them. A change of ids takes
            // the parent-death signal, and makes the process undumpable, which shows it as root's until it
            // runs a program.
            const auto take = [](const ProcessIds& taken) {
                return ::seteuid(0) == 0 && ::setgroups(0, nullptr) == 0 &&
                       ::setresgid(taken.realGroup, taken.effectiveGroup, taken.savedGroup) == 0 &&
                       ::setresuid(taken.realUser, taken.effectiveUser, taken.savedUser) == 0 &&
                       ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0;
            };
            char word = 0;
            if (::dup2(input[0], STDIN_FILENO) < 0 || ::setpgid(0, 0) != 0 ||
                (heldDescriptor >= 0 && ::fcntl(heldDescriptor, F_SETFD, 0) != 0) ||
                ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
                (before && (!take(*before) || ::prctl(PR_SET_DUMPABLE, 1) != 0 ||
                            ::read(STDIN_FILENO, &word, 1) != 1)) ||
                (ids && !take(*ids)))
                ::_exit(1);
            ::execv(path.c_str(), argv.data());
            ::_exit(1);
        }
        ::close(input[0]);
        m_input = input[1];
        if (m_pid < 0)
            throw std::runtime_error("no fork");
        if (before ? !eventually([&] { return ownerIs(before->effectiveUser); }) : !runsTheBrowser())
            throw std::runtime_error("the stand-in browser did not start");
    }

    static std::optional<ProcessIds> idsOf(User user)
    {
        if (user == User::same)
            return std::nullopt;
        return ProcessIds::of("nobody");
    }
    std::filesystem::path program() const { return m_folder.path() / "chromium"; }
    // A browser from the moment it runs the copy with its arguments in place: in the middle of exec() a
    // process shows its new program a moment before them.
    bool runsTheBrowser() const
    {
        const auto proc = "/proc/" + std::to_string(m_pid);
        return eventually([&] {
            std::error_code error;
            if (std::filesystem::read_symlink(proc + "/exe", error) != program())
                return false;
            std::ifstream commandLine(proc + "/cmdline");
            return commandLine.get() != std::ifstream::traits_type::eof();
        });
    }
    bool ownerIs(uid_t user) const
    {
        struct stat status {};
        return ::stat(("/proc/" + std::to_string(m_pid)).c_str(), &status) == 0 && status.st_uid == user;
    }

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
