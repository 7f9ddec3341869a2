// The website blocker while no browser runs: its check thread sleeps instead of looking each second.
#include "block/BlockWebsiteExecutor.h"

#include "platform/DevToolsBrowserTabs.h"
#include "records/HelperLog.h"
#include "support/Eventually.h"
#include "support/LoopbackPort.h"
#include "support/StandInBrowser.h"
#include "support/TempDir.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

using namespace calmora;

namespace {

TEST(WebsiteCheckAtRest, WithNoBrowserToReachItsThreadSleepsUntilOneShowsAWindow)
{
    test::TempHome home;
    HelperLog::resetForTesting();
    // A profile folder whose port file a browser left behind when it ended.
    test::TempDir profile;
    std::ofstream(profile.path() / "DevToolsActivePort")
        << test::unusedLoopbackPort() << "\n/devtools/browser/gone\n";
    platform::DevToolsBrowserTabs::Options options;
    options.scanProcesses = false;
    options.tabEvents = false;
    options.profileFolders["Google Chrome"] = {profile.path()};
    auto tabs = std::make_shared<platform::DevToolsBrowserTabs>(options);
    auto blocker = std::make_shared<BlockWebsiteExecutor>(nullptr, nullptr, tabs,
                                                          Configuration::RedirectMethod::file, 0);

    // The check's thread has done a job, and its wakeups are all counted, once the job ended and the thread
    // waits for the next.
    const auto checkDone = [&] {
        const auto threads = test::threadsNamed("blockwebsite");
        return !blocker->isExecuting() && threads.size() == 1 && test::threadWaits(threads.front());
    };

    // The left-behind port is tried once and found refused.
    blocker->check(std::vector<std::string>{});
    ASSERT_TRUE(test::eventually(checkDone));
    const auto before = test::threadWakeups(0, "blockwebsite");
    for (int tick = 0; tick < 5; ++tick) {
        blocker->check(std::vector<std::string>{});
        // A check handed to the thread would have run by now.
        ASSERT_TRUE(test::eventually(checkDone));
    }
    EXPECT_EQ(test::threadWakeups(0, "blockwebsite"), before);

    // A browser with a window is checked as ever.
    blocker->check(std::vector<std::string>{"Google Chrome"});
    EXPECT_TRUE(test::eventually([&] { return test::threadWakeups(0, "blockwebsite") > before; }));
    // The blocker goes here, once its last check has ended, not on its own thread while the process's
    // shared pool is torn down at exit.
    EXPECT_TRUE(test::eventually(checkDone));
    blocker.reset();
    HelperLog::resetForTesting();
}

// A website blocker whose watch for browsers that start during a session watches a program of the
// test's own, named as a browser's, with no profile folder; and the watch's thread, once it waits.
class StartWatchAtRest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HelperLog::resetForTesting();
        std::filesystem::copy_file("/bin/true", program);
        platform::DevToolsBrowserTabs::Options options;
        options.profileFolders.clear();
        options.programs = {program};
        blocker = std::make_shared<BlockWebsiteExecutor>(
            nullptr, nullptr, std::make_shared<platform::DevToolsBrowserTabs>(options),
            Configuration::RedirectMethod::file, 0);
        ASSERT_TRUE(test::eventually([this] {
            const auto threads = test::threadsNamed("browser-starts");
            watchThread = threads.size() == 1 ? threads.front() : 0;
            return watchThread != 0 && test::threadWaits(watchThread);
        }));
    }
    void TearDown() override
    {
        blocker.reset();
        HelperLog::resetForTesting();
    }
    std::uint64_t watchWakeups() const { return test::threadWakeups(0, {}, 0, watchThread); }

    test::TempHome home;
    test::TempDir programs;
    const std::filesystem::path program = programs.path() / "chromium";
    std::shared_ptr<BlockWebsiteExecutor> blocker;
    pid_t watchThread = 0;
};

// The watch sleeps until a browser program starts: a session without a browser wakes it no more than a
// helper at rest, and a start wakes it at once.
TEST_F(StartWatchAtRest, ItSleepsUntilABrowserProgramStarts)
{
    const auto before = watchWakeups();
    // A rest test's one pause: nothing is to happen in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(watchWakeups(), before);

    EXPECT_EQ(std::system(program.c_str()), 0);
    EXPECT_TRUE(test::eventually([&] { return watchWakeups() > before; }));
}

// Opening a browser program without running it (a backup, an indexer, a search through the files,
// another account) a hundred times a second costs the watch a few looks a second.
TEST_F(StartWatchAtRest, AHundredOpeningsOfTheProgramASecondCostItAFewLooksASecond)
{
    const std::chrono::milliseconds window = std::chrono::seconds(10);
    const auto cpuBefore = test::threadCpuTime(watchThread);
    const auto wakeupsBefore = watchWakeups();
    {
        test::FileOpeningFlood flood(program, 100);
        // The measurement's window.
        std::this_thread::sleep_for(window);
    }
    const auto cpu = test::threadCpuTime(watchThread) - cpuBefore;
    const auto wakeups = watchWakeups() - wakeupsBefore;
    const auto seconds = static_cast<std::uint64_t>(window.count() / 1000);
    std::cout << "the watch spent " << cpu.count() << " ms of processor time in " << seconds << " s and woke "
              << wakeups << " times\n";
    EXPECT_LE(cpu, window / 20);
    // Four calls a second at the most, each woken for once and timed once.
    EXPECT_LE(wakeups, seconds * 20);
}

} // namespace
