// The website blocker while no browser runs: its check thread sleeps instead of looking each second.
#include "block/BlockWebsiteExecutor.h"

#include "platform/DevToolsBrowserTabs.h"
#include "records/HelperLog.h"
#include "support/Eventually.h"
#include "support/IdleProcesses.h"
#include "support/LoopbackPort.h"
#include "support/RunningAs.h"
#include "support/StandInBrowser.h"
#include "support/TempDir.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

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
    // A profile folder whose port file a browser left behind when it ended; the port refuses while the
    // test runs, whatever else the machine starts meanwhile.
    test::TempDir profile;
    const test::RefusingLoopbackPort gone;
    ASSERT_GT(gone.port(), 0);
    std::ofstream(profile.path() / "DevToolsActivePort") << gone.port() << "\n/devtools/browser/gone\n";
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

// A website blocker whose watch for browsers that start during a session watches `program`, copied
// from /bin/true under a browser's name, and no profile folder.
std::shared_ptr<BlockWebsiteExecutor> blockerWatchingAProgram(const std::filesystem::path& program)
{
    std::filesystem::copy_file("/bin/true", program);
    platform::DevToolsBrowserTabs::Options options;
    options.profileFolders.clear();
    options.programs = {program};
    return std::make_shared<BlockWebsiteExecutor>(nullptr, nullptr,
                                                  std::make_shared<platform::DevToolsBrowserTabs>(options),
                                                  Configuration::RedirectMethod::file, 0);
}

// The thread of the watch for starting browsers, once it waits; 0 when none comes to wait.
pid_t waitingStartWatch()
{
    pid_t thread = 0;
    test::eventually([&] {
        const auto threads = test::threadsNamed("browser-starts");
        thread = threads.size() == 1 && test::threadWaits(threads.front()) ? threads.front() : 0;
        return thread != 0;
    });
    return thread;
}

// The watch for browsers that start during a session sleeps until a browser program starts: a
// session without a browser wakes it no more than a helper at rest, and a start wakes it at once.
TEST(WebsiteCheckAtRest, TheWatchForStartingBrowsersSleepsUntilABrowserProgramStarts)
{
    test::TempHome home;
    HelperLog::resetForTesting();
    test::TempDir programs;
    const auto program = programs.path() / "chromium";
    auto blocker = blockerWatchingAProgram(program);
    const pid_t watch = waitingStartWatch();
    ASSERT_NE(watch, 0);
    const auto before = test::threadWakeups(0, {}, 0, watch);
    // A rest test's one pause: nothing is to happen in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(test::threadWakeups(0, {}, 0, watch), before);

    EXPECT_EQ(std::system(program.c_str()), 0);
    EXPECT_TRUE(test::eventually([&] { return test::threadWakeups(0, {}, 0, watch) > before; }));
    blocker.reset();
    HelperLog::resetForTesting();
}

// A browser program opened without being run (by a backup, an indexer, a search through the files,
// another account) a hundred times a second costs the watch a few looks a second, however many
// processes another account keeps: each is met once.
class BrowserProgramOpenings : public testing::TestWithParam<std::size_t> {};

TEST_P(BrowserProgramOpenings, AHundredASecondCostTheWatchAFewLooksASecond)
{
    ASSERT_EQ(::geteuid(), 0u) << "measures the watch as another user";
    test::TempHome home;
    HelperLog::resetForTesting();
    const passwd* daemon = ::getpwnam("daemon");
    ASSERT_NE(daemon, nullptr);
    const test::IdleProcesses idle(GetParam(), daemon->pw_uid, daemon->pw_gid);
    ASSERT_TRUE(idle.ready());
    test::TempDir programs;
    // The opening process runs as that user too.
    std::filesystem::permissions(programs.path(), std::filesystem::perms(0755));
    const auto program = programs.path() / "chromium";
    auto blocker = blockerWatchingAProgram(program);
    const pid_t watch = waitingStartWatch();
    ASSERT_NE(watch, 0);
    // The browsers of tests that run meanwhile (all root's) are another user's to the watch, so what it
    // spends is what the openings cost it.
    const test::RunningAs nobody("nobody");
    ASSERT_TRUE(nobody.running());
    const std::chrono::milliseconds window = std::chrono::seconds(10);
    const auto cpuBefore = test::threadCpuTime(watch);
    const auto wakeupsBefore = test::threadWakeups(0, {}, 0, watch, test::Switches::slept);
    const auto switchesBefore = test::threadWakeups(0, {}, 0, watch);
    {
        test::FileOpeningFlood flood(program, 100);
        // The measurement's window.
        std::this_thread::sleep_for(window);
    }
    const auto cpu = test::threadCpuTime(watch) - cpuBefore;
    const auto wakeups = test::threadWakeups(0, {}, 0, watch, test::Switches::slept) - wakeupsBefore;
    const auto switches = test::threadWakeups(0, {}, 0, watch) - switchesBefore;
    const auto seconds = static_cast<std::uint64_t>(window.count() / 1000);
    std::cout << "beside " << GetParam() << " idle processes of another account, the watch spent "
              << cpu.count() << " ms of processor time in " << seconds << " s and woke " << wakeups
              << " times (switched out " << switches - wakeups << " times besides)\n";
    // A look that met every process again cost a quarter of a core and more; a tenth leaves room for
    // what a crowded machine adds to each look under the sanitizers (seen: 5.4 %), and still catches it.
    EXPECT_LE(cpu, window / 10);
    // Far fewer than the openings: four calls a second at the most, each woken for once and timed once.
    // What a busy machine's switches add depends on its load, not on the watch: they are left out.
    EXPECT_LE(wakeups, seconds * 50);
    blocker.reset();
    HelperLog::resetForTesting();
}

INSTANTIATE_TEST_SUITE_P(WebsiteCheckAtRest, BrowserProgramOpenings, testing::Values(0, 5000),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return "Beside" + std::to_string(info.param) + "IdleProcesses";
                         });

} // namespace
