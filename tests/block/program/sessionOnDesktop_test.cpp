// A session on a real X server: the blocked application's window is hidden, counted once and noticed
// once, and a window that stays hidden neither counts again nor fills the log.
#include "../QuietRunner.h"
#include "block/BlockExecutorContainer.h"
#include "platform/desktop/X11WindowControl.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "support/XDesktop.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

using namespace calmora;

namespace {

using SessionOnDesktopTest = test::XDesktopTest;

// Counts overlapping hits too, as each search resumes one character after the last hit: "aa" in
// "aaa" gives 2. An empty part gives the text's length plus one.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A focus session whose blocklist names one application, in the Utilities category.
BlockSessionPtr sessionBlocking(const std::string& name, const std::filesystem::path& program)
{
    auto session = test::focusSession(std::make_shared<Blocklist>("focus", "Focus"));
    session->blocklist->blockedAppCategories.push_back(std::make_shared<AppCategory>(
        "Utilities",
        std::vector<AppInfoPtr>{std::make_shared<AppInfo>(name, "Utilities", program.string(), true)},
        false));
    return session;
}

TEST_F(SessionOnDesktopTest, ABlockedApplicationIsHiddenCountedAndNoticedOnce)
{
    // Configuration, log and user are shared by the whole process, so the test starts them afresh
    // and clears the user and configuration at its end.
    Configuration::setShared(nullptr);
    HelperLog::resetForTesting();
    User::setCurrent(std::make_shared<User>("auth0|ada"));
    test::Child app({fakeApp.string(), "60"});
    const Window window = openWindowFor(app.pid());
    // The window must show first; otherwise the later check that it is hidden would pass without
    // any blocking.
    ASSERT_TRUE(isViewable(window));

    // Counts the notices in place of posting them. It is declared before the runner, so it
    // outlives the callback that refers to it, and being atomic it may be raised from another
    // thread.
    std::atomic<int> notices{0};
    auto environment = test::quietRunnerEnvironment();
    environment.executor.postBlockedNotification = [&] {
        ++notices;
    };
    environment.executor.services.windows =
        std::make_shared<platform::X11WindowControl>([](const std::string& line) { HelperLog::log(line); });
    BlockExecutorContainer runner(std::move(environment));

    runner.acceptSession(sessionBlocking("FakeApp", fakeApp));
    runner.runPass(); // starts the session
    runner.runPass(); // its first tick
    // The X server handles requests in its own time, so the window's state is waited for before it
    // is checked.
    waitUntilViewable(window, false);
    EXPECT_FALSE(isViewable(window));
    EXPECT_EQ(Configuration::shared().runningSession->numTimesBlockingApp, 1);
    EXPECT_EQ(notices, 1);

    // Three more ticks with the window already hidden: a blocker that counted each tick would
    // reach 4 here, not 1.
    for (int pass = 0; pass < 3; ++pass)
        runner.runPass();
    EXPECT_EQ(Configuration::shared().runningSession->numTimesBlockingApp, 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(occurrences(ocLog(), "Not visible FakeApp"), 1u);

    // The stop still reports a running executor; one more pass follows before the history is read.
    EXPECT_EQ(runner.stopCurrentSession(), SessionRunnerControl::ExecutorState::running);
    runner.runPass();
    const auto rows = SessionHistory(std::string("auth0|ada"), true).query(std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].numTimesBlockingApp, 1);
    User::setCurrent(nullptr);
    Configuration::setShared(nullptr);
}

TEST_F(SessionOnDesktopTest, ABlockedProgramWhoseWindowNamesNoProcessIsHiddenAllTheSame)
{
    // xeyes sets no _NET_WM_PID: its process is known only through its connection to the server.
    if (!std::filesystem::exists("/usr/bin/xeyes"))
        GTEST_SKIP() << "xeyes (x11-apps) is not installed";
    // Comes after the skip above, so a skipped run leaves the shared state untouched.
    Configuration::setShared(nullptr);
    HelperLog::resetForTesting();
    User::setCurrent(std::make_shared<User>("auth0|ada"));
    // A copy in the test's own folder gives the program a path of its own, which both the entry
    // and the blocklist name.
    const auto eyes = programs.path() / "xeyes";
    std::filesystem::copy_file("/usr/bin/xeyes", eyes);
    writeEntry("xeyes", "XEyes", eyes);
    // Cleared once the entry is written, so that a list read earlier cannot leave XEyes out.
    AppListQuery::clearShared();
    test::Child app({eyes.string()});

    auto windows =
        std::make_shared<platform::X11WindowControl>([](const std::string& line) { HelperLog::log(line); });
    // Blocking starts only when the process is listed exactly once among the owners and is
    // visible; the null check guards the two uses of the list after it.
    ASSERT_TRUE(test::eventually([&] {
        const auto owners = windows->windowOwners();
        return owners && std::count(owners->begin(), owners->end(), app.pid()) == 1 &&
               windows->isProcessVisible(app.pid());
    }));
    auto environment = test::quietRunnerEnvironment();
    environment.executor.services.windows = windows;
    BlockExecutorContainer runner(std::move(environment));
    runner.acceptSession(sessionBlocking("XEyes", eyes));
    runner.runPass(); // starts the session
    runner.runPass(); // its first tick
    // No pass is made while polling: the single tick above must have hidden the window. The owners
    // are asked for before visibility, as in the first wait, though their list is not used here.
    EXPECT_TRUE(test::eventually([&] {
        windows->windowOwners();
        return !windows->isProcessVisible(app.pid());
    }));
    EXPECT_EQ(Configuration::shared().runningSession->numTimesBlockingApp, 1);
    EXPECT_EQ(runner.stopCurrentSession(), SessionRunnerControl::ExecutorState::running);
    runner.runPass();
    User::setCurrent(nullptr);
    Configuration::setShared(nullptr);
}

} // namespace
