// The browser processes found by looking at every process, each process read once.
#include "platform/BrowserProcessScan.h"

#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

extern char** environ;

using namespace calmora;

namespace {

// A launcher of the browser's own name (as /usr/bin/chromium is, a script run by the shell) keeps its
// process id, start time and command name as it exec()s the browser: the scan, which met it as the
// shell, meets it anew as the browser.
TEST(BrowserProcessScan, AProcessThatExecsIntoTheBrowserIsMetAnew)
{
    test::TempDir folder;
    std::filesystem::create_directories(folder.path() / "lib");
    std::filesystem::create_directories(folder.path() / "bin");
    const auto browser = folder.path() / "lib/chromium";
    std::filesystem::copy_file("/bin/sh", browser);
    // It waits for a line, then starts the browser in its place, which waits for its input to end.
    const auto launcher = folder.path() / "bin/chromium";
    test::writeFile(launcher, "#!/bin/sh\nread line\nexec " + browser.string() +
                                  " -c 'read line' --remote-debugging-port=9\n");
    std::filesystem::permissions(launcher, std::filesystem::perms(0755));

    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    std::string program = launcher.string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);

    platform::BrowserProcessScan scan;
    const auto foundAsBrowser = [&] {
        const auto mains = scan.look();
        return std::any_of(mains.begin(), mains.end(),
                           [&](const platform::BrowserMainProcess& main) { return main.pid == pid; });
    };
    // The shell runs the launcher (its command name is the script's).
    ASSERT_TRUE(test::eventually([&] { return platform::commandName(pid) == "chromium"; }));
    EXPECT_FALSE(foundAsBrowser());
    EXPECT_EQ(::write(input[1], "\n", 1), 1);
    EXPECT_TRUE(test::eventually(foundAsBrowser));

    ::close(input[1]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace
