// The browser processes found by looking at every process, each process read once.
#include "platform/BrowserProcessScan.h"

#include "support/Eventually.h"
#include "support/OwnProcessIds.h"
#include "support/RunningAs.h"
#include "support/StandInBrowser.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

using namespace calmora;
using namespace std::chrono_literals;

namespace {

bool foundAsBrowser(platform::BrowserProcessScan& scan, pid_t pid)
{
    const auto mains = scan.look();
    return std::any_of(mains.begin(), mains.end(),
                       [&](const platform::BrowserMainProcess& main) { return main.pid == pid; });
}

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
    // The shell runs the launcher (its command name is the script's).
    ASSERT_TRUE(test::eventually([&] { return platform::commandName(pid) == "chromium"; }));
    EXPECT_FALSE(foundAsBrowser(scan, pid));
    EXPECT_EQ(::write(input[1], "\n", 1), 1);
    EXPECT_TRUE(test::eventually([&] { return foundAsBrowser(scan, pid); }));

    ::close(input[1]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A process that takes this user's id and then runs the browser, under the process id by which the scan
// met it as another user's: root's (sudo's child that starts the browser for this user) is found as the
// browser starts its helper process; another account's that can take this user's id all the same (here
// by its saved set-user-ID), and runs a browser that starts none, once the time for other users'
// processes to be looked at again has passed.
struct UserChange {
    const char* name;
    // The user the scan runs as; the one the process first runs as, with root's saved ids or not; the one
    // it takes; whether the browser starts a helper.
    const char* scanning;
    const char* first;
    bool savedRoot;
    const char* taken;
    bool helper;
    std::chrono::milliseconds othersCheckedEvery;
};

void PrintTo(const UserChange& change, std::ostream* out)
{
    *out << change.name;
}

class BrowserProcessScanUserChange : public testing::TestWithParam<UserChange> {};

TEST_P(BrowserProcessScanUserChange, TheBrowserItRunsIsFoundWithinASecond)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run processes as other users";
    const auto& change = GetParam();
    auto first = test::ProcessIds::of(change.first);
    if (change.savedRoot)
        first.savedUser = first.savedGroup = 0;
    test::StandInBrowser process({"--remote-debugging-port=9"}, first, test::ProcessIds::of(change.taken),
                                 change.helper);
    const test::RunningAs scanning(change.scanning);
    ASSERT_TRUE(scanning.running());
    platform::BrowserProcessScan scan(change.othersCheckedEvery);
    EXPECT_FALSE(foundAsBrowser(scan, process.pid()));
    ASSERT_TRUE(process.start());
    EXPECT_TRUE(
        test::eventually([&] { return foundAsBrowser(scan, process.pid()); }, std::chrono::seconds(1)));
}

INSTANTIATE_TEST_SUITE_P(BrowserProcessScan, BrowserProcessScanUserChange,
                         testing::Values(UserChange{"RootsProcessWhoseBrowserStartsAHelper", "nobody", "root",
                                                    false, "nobody", true, std::chrono::seconds(30)},
                                         UserChange{"AnotherAccountsProcessWithASavedId", "root", "daemon",
                                                    true, "root", false, std::chrono::milliseconds(200)}),
                         [](const testing::TestParamInfo<UserChange>& info) {
                             return std::string(info.param.name);
                         });

// A look soon after another lists only the processes made since (with a few before): a browser started
// between them is among those.
TEST(BrowserProcessScan, ABrowserStartedBetweenTwoLooksAMomentApartIsFoundByTheSecond)
{
    platform::BrowserProcessScan scan;
    // It lists them all.
    scan.look();
    const test::StandInBrowser browser({"--remote-debugging-port=9"});
    EXPECT_TRUE(foundAsBrowser(scan, browser.pid()));
}

// A process in the middle of exec() shows the browser's program and command name a moment before its
// arguments, and none at all until then: a look in that moment does not keep it as what it is not, and a
// later look finds the browser. (The stand-in shows no arguments until it is told to.)
TEST(BrowserProcessScan, ABrowserMetBeforeItsArgumentsShowIsFoundOnceTheyDo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to show a process's arguments late";
    test::TempDir folder;
    const auto program = folder.path() / "chromium";
    std::filesystem::copy_file(CALMORA_ARGUMENTS_LATER_PROGRAM, program);
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string path = program.string();
    std::string port = "--remote-debugging-port=9";
    char* argv[] = {path.data(), port.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // It says so once its arguments are hidden, or ends without a word.
    char said[8] = {};
    const bool hidden = ::read(output[0], said, 7) == 7 && std::string(said) == "hidden\n";
    ::close(output[0]);

    platform::BrowserProcessScan scan;
    const auto arguments = [&]() -> std::optional<std::vector<std::string>> {
        for (const auto& main : scan.look()) {
            if (main.pid == pid)
                return main.arguments;
        }
        return std::nullopt;
    };
    if (hidden) {
        EXPECT_EQ(platform::commandLine(pid), std::vector<std::string>{});
        EXPECT_EQ(arguments(), std::nullopt);
        EXPECT_EQ(::write(input[1], "\n", 1), 1);
        EXPECT_TRUE(test::eventually(
            [&] {
                return arguments() == std::vector<std::string>{path, "--remote-debugging-port=9"};
            },
            10s));
    } else {
        ADD_FAILURE() << "the stand-in could not hide its arguments";
    }
    ::close(input[1]);
    ::waitpid(pid, nullptr, 0);
}

// A process of this user that takes the id of another account's process that the scan met, after that
// one ended, is met anew: the id alone does not tell them apart. The ids are chosen among processes of the
// test's own, where no other program takes them first.
TEST(BrowserProcessScan, ABrowserThatTakesTheIdOfAnotherAccountsEndedProcessIsFound)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user and to choose the next process id";
    const auto failure = test::inOwnProcessIds([] {
        platform::BrowserProcessScan scan;
        auto other = std::make_unique<test::StandInBrowser>(
            std::vector<std::string>{"--remote-debugging-port=9"}, test::StandInBrowser::User::nobody);
        const pid_t id = other->pid();
        // The ids given meanwhile, which the scan may look by, are far from it.
        std::ifstream maximum("/proc/sys/kernel/pid_max");
        pid_t highest = 0;
        ASSERT_TRUE(maximum >> highest);
        ASSERT_TRUE(test::giveIdsAfter(id + highest / 2)) << "the next process id cannot be chosen here";
        EXPECT_FALSE(foundAsBrowser(scan, id));
        other.reset();
        ASSERT_TRUE(test::giveIdsAfter(id - 1));
        const test::StandInBrowser browser({"--remote-debugging-port=9"});
        ASSERT_EQ(browser.pid(), id);
        EXPECT_TRUE(foundAsBrowser(scan, id));
    });
    EXPECT_EQ(failure, "");
}

} // namespace
