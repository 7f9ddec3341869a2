// One session's executor and its application blocker: the due time, the stop lines, proxy mode, the
// counting of hidden processes and the notice, and which applications a blocklist blocks.
#include "BlockEngineFakes.h"

#include "block/BlocklistResolution.h"
#include "block/SystemProxyControl.h"
#include "platform/FakeSystemProxySettings.h"
#include "platform/FakeWindowControl.h"

using namespace calmora;
using namespace calmora::test;
using namespace std::chrono_literals;

namespace {

using BlockExecutorTest = BlockEngineTest;

// The path is derived from the name, as "/usr/bin/Slack" for "Slack"; the expected path sets below
// rely on that.
AppInfoPtr app(const std::string& name, bool block)
{
    return std::make_shared<AppInfo>(name, "Cat", "/usr/bin/" + name, block);
}

// Every list made here has the same uuid and name, so a blocked list and an exception list differ
// only in their categories and in the argument position they are passed at.
BlocklistPtr blocklistWith(std::vector<AppCategoryPtr> categories)
{
    auto blocklist = std::make_shared<Blocklist>("uuid", "List");
    blocklist->blockedAppCategories = std::move(categories);
    return blocklist;
}

TEST_F(BlockExecutorTest, TickSetsWantsStopOnceThePlannedDurationHasPassedAndStopSaysHowItEnded)
{
    // Both sessions are planned for 120 seconds. The first is ticked at 119 and 120 seconds, which
    // shows that the limit itself already counts as due; the second at 49 and 50, both too early,
    // so its stop is logged as an early end.
    struct Case {
        const char* name;
        std::chrono::seconds stopAfter;
        bool dueOnLastTick;
        const char* line;
    };
    const std::vector<Case> cases{
        {"due", 120s, true, "A session of 120 ends completely"},
        {"stopped early", 50s, false, "A session ends earlier with 50 seconds, expect 120 seconds"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Read anew for each case, since the previous one left the clock an hour past its own
        // start.
        const auto start = clock.now();
        BlockExecutor executor(session("Work", start, 120s), true, true, executorEnvironment());
        executor.start();
        EXPECT_TRUE(executor.isRunning());
        clock.set(start + testCase.stopAfter - 1s);
        executor.tick();
        EXPECT_FALSE(executor.wantsStop);
        clock.set(start + testCase.stopAfter);
        executor.tick();
        EXPECT_EQ(executor.wantsStop.load(), testCase.dueOnLastTick);
        executor.stop();
        EXPECT_FALSE(executor.isRunning());
        EXPECT_NE(logText().find(testCase.line), std::string::npos);
        // Stopping also removes the running session from disk, whether it was due or ended early.
        EXPECT_EQ(storedRunningSession(), nullptr);
        clock.set(start + 1h);
    }

    // Without a start time, or with its end before its start, a session is due at once.
    auto noStart = std::make_shared<BlockSession>();
    // Neither this executor nor the next is started: tick() alone decides that they are due.
    BlockExecutor withoutStart(noStart, false, false, executorEnvironment());
    withoutStart.tick();
    EXPECT_TRUE(withoutStart.wantsStop);
    BlockExecutor backwards(session("Work", clock.now(), -10s), false, false, executorEnvironment());
    backwards.tick();
    EXPECT_TRUE(backwards.wantsStop);
}

TEST_F(BlockExecutorTest, ProxyModeWritesTheFileAndSwitchesTheSameServiceOnAndOff)
{
    // Set before the executor starts, because proxy mode is what makes start() write the file and
    // touch the desktop's setting.
    Configuration::update([](Configuration& configuration) { configuration.enableProxy = true; });
    BlockExecutor executor(session("Work", clock.now(), 60s), true, true, executorEnvironment());
    executor.start();
    // The unset names the same service, "Wired", that start() switched on. The order checked below
    // matters: the file is written before the setting points at it, and the setting is undone
    // last.
    executor.stop();
    // The website blocker counts into the session once it is stored, and lets go of the tabs as it ends.
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"website blocker Work", "pac", "setupProxy Wired", "session stored",
                                        "session ended", "sync", "unsetProxy Wired"}));
    EXPECT_NE(logText().find("proxymode=true"), std::string::npos);
    EXPECT_NE(logText().find("Current active adapter is Wired"), std::string::npos);
}

TEST_F(BlockExecutorTest, ProxyModeSetsTheDesktopsSettingWithNoNetworkUpAndTheLogSaysWhatWasDone)
{
    Configuration::update([](Configuration& configuration) { configuration.enableProxy = true; });
    const auto routes = home.home() / "route";
    // A route table with its header alone has no default route, so no adapter counts as active;
    // the setting must be changed all the same.
    writeFile(routes, "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n");
    // The user's own setting, which differs from the one a session makes, so that restoring it on
    // stop can be told from merely switching the proxy off.
    const platform::ProxyMode own{"manual", ""};
    const auto settings = std::make_shared<platform::FakeSystemProxySettings>(own);
    auto environment = executorEnvironment();
    environment.services.proxyControl = std::make_shared<SystemProxyControl>(settings, routes);
    BlockExecutor executor(session("Work", clock.now(), 60s), true, true, environment);
    executor.start();
    EXPECT_EQ(settings->state(), (platform::ProxyMode{"auto", "http://127.0.0.1:9463/html/current.pac"}));
    executor.stop();
    EXPECT_EQ(settings->state(), own);
    EXPECT_NE(logText().find("No active adapter (no default route)"), std::string::npos);
    EXPECT_NE(logText().find("Proxy setting points at current.pac"), std::string::npos);

    // A setting that cannot be changed is not said to be.
    const auto earlier = logText().size();
    environment.services.proxyControl =
        std::make_shared<SystemProxyControl>(settings, routes, [] { return 0; });
    BlockExecutor failing(session("Work", clock.now(), 60s), true, true, environment);
    failing.start();
    failing.stop();
    // Only the log written since the first run is searched: that run's success line would
    // otherwise be found and hide a wrong claim by the second.
    const auto later = logText().substr(earlier);
    EXPECT_EQ(later.find("Proxy setting points at current.pac"), std::string::npos) << later;
    EXPECT_NE(later.find("Proxy setting could not be pointed at current.pac"), std::string::npos) << later;
    EXPECT_EQ(settings->state(), own) << "what was never changed is left as it was";
}

// The desktop's proxy setting points at the file only once the file is there: a session whose blocklist
// is not found gets one that sends every host direct; one that cannot be written leaves the setting
// alone. The log says which.
TEST_F(BlockExecutorTest, ProxyModePointsTheDesktopOnlyAtAFileThatIsThere)
{
    Configuration::update([](Configuration& configuration) { configuration.enableProxy = true; });
    const auto pac = home.baseFolder() / "html/current.pac";
    // The mode matches no blocklist, so there is no website blocker to write the file; one that
    // blocks nothing is written in its place.
    BlockExecutor unknownList(session("No such list", clock.now(), 60s), true, true, executorEnvironment());
    unknownList.start();
    ASSERT_TRUE(std::filesystem::exists(pac));
    EXPECT_NE(readFile(pac).find("return \"DIRECT;\""), std::string::npos);
    EXPECT_EQ(readFile(pac).find("PROXY"), std::string::npos);
    unknownList.stop();
    EXPECT_EQ(events.take(), (std::vector<std::string>{"setupProxy Wired", "sync", "unsetProxy Wired"}));
    EXPECT_NE(logText().find("Proxy setting points at current.pac, which blocks no website"),
              std::string::npos);

    std::filesystem::remove_all(home.baseFolder() / "html");
    // A plain file where the folder belongs makes writing current.pac fail.
    writeFile(home.baseFolder() / "html", "not a folder");
    BlockExecutor unwritable(session("No such list", clock.now(), 60s), true, true, executorEnvironment());
    unwritable.start();
    unwritable.stop();
    // No setup and no unset: a stop undoes only a setting that its start has changed.
    EXPECT_EQ(events.take(), std::vector<std::string>{"sync"});
    EXPECT_NE(logText().find("Proxy setting left alone: current.pac could not be written"),
              std::string::npos);
}

TEST_F(BlockExecutorTest, WithoutABlocklistNoBrowserIsAskedAndNoProcessScanned)
{
    // A mode that names no blocklist, and a session without a mode.
    for (const auto& mode : {std::optional<std::string>("No such list"), std::optional<std::string>()}) {
        auto running = session("", clock.now(), 600s);
        // Overwrites the empty mode given above, so that the second round has no mode at all
        // rather than an empty one.
        running->mode = mode;
        BlockExecutor executor(running, true, true, executorEnvironment());
        executor.start();
        // A browser is ready to be reported, so a scan of the processes would show up as "hide"
        // and "websites" events.
        hideResult = {"Google Chrome"};
        executor.tick();
        executor.tick();
        executor.stop();
        EXPECT_EQ(events.take(), std::vector<std::string>{"sync"});
    }
}

TEST_F(BlockExecutorTest, HiddenProcessesAreCountedIntoTheRunningSessionWithOneNoticePerTick)
{
    const auto running = session("Work", clock.now(), 600s);
    BlockExecutor executor(running, true, true, executorEnvironment());
    executor.start();
    // Drops the events of the start, so the next take holds those of one tick.
    events.take();

    // Entries with the "block:" prefix are hidden applications and are counted; the rest are
    // browsers, passed on to the website blocker. Here that makes a count of 2, one notice for
    // both, and two browsers to check.
    hideResult = {"block:Slack", "block:Discord", "Google Chrome", "Microsoft Edge"};
    executor.tick();
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"hide[]", "notice", "websites[Google Chrome,Microsoft Edge]"}));
    EXPECT_EQ(Configuration::shared().runningSession->numTimesBlockingApp, 2);
    EXPECT_EQ(storedRunningSession()->numTimesBlockingApp, 2) << "on disk at once";

    // With nothing hidden in this tick there is no notice, and the count stays at 2.
    hideResult = {"Google Chrome"};
    executor.tick();
    EXPECT_EQ(events.take(), (std::vector<std::string>{"hide[]", "websites[Google Chrome]"}));
    EXPECT_EQ(running->numTimesBlockingApp, 2);
    executor.stop();
    EXPECT_NE(logText().find("blocked app 2 times, block website 0 times"), std::string::npos);
}

TEST_F(BlockExecutorTest, AWindowWithoutAProcessIsLoggedOncePerSession)
{
    auto windows = std::make_shared<platform::FakeWindowControl>();
    // The title ends in a line break, which the log must write as an escape so that the entry
    // stays on one line.
    windows->addUnownedWindow({0x1a00003, "xeyes\n"});
    const auto hideNothing = [](const std::set<std::string>&, const std::set<std::string>&) {
        return std::set<std::string>{};
    };
    const std::string line = "No process found for window 0x1a00003 \"xeyes\\n\": it cannot be hidden";
    // Each round builds a new blocker, as a new session does, and checks twice. The log is kept
    // between rounds, so it holds one such line after the first and two after the second; the
    // memory of what was logged belongs to the blocker.
    for (int session = 1; session <= 2; ++session) {
        BlockAppExecutor apps(hideNothing, windows);
        apps.check();
        apps.check();
        std::size_t lines = 0;
        const auto log = logText();
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++lines;
        EXPECT_EQ(lines, static_cast<std::size_t>(session));
    }
}

TEST_F(BlockExecutorTest, BlockedApplicationsFollowTheFlagsAndTheExceptionListWins)
{
    // "Whole" is blocked as a category, which takes in Slack and Mail though their own flags are
    // off; "Part" is not, so only Steam, flagged itself, is blocked and Chess stays free. Mail is
    // then removed by the exception list, leaving Slack and Steam.
    const auto blocklist = blocklistWith({
        std::make_shared<AppCategory>("Whole",
                                      std::vector<AppInfoPtr>{app("Slack", false), app("Mail", false)}, true),
        std::make_shared<AppCategory>(
            "Part", std::vector<AppInfoPtr>{app("Steam", true), app("Chess", false)}, false),
    });
    // Any category and any flags of the exception list except the application.
    const auto exceptions = blocklistWith(
        {std::make_shared<AppCategory>("Else", std::vector<AppInfoPtr>{app("Mail", false)}, false)});

    BlockAppExecutor blocker([](const auto&, const auto&) { return std::set<std::string>{}; });
    blocker.update(blocklist, exceptions);
    EXPECT_EQ(blocker.appNames, (std::set<std::string>{"Slack", "Steam"}));
    EXPECT_EQ(blocker.appPaths, (std::set<std::string>{"/usr/bin/Slack", "/usr/bin/Steam"}));
    EXPECT_NE(logText().find("final [\"/usr/bin/Slack\", \"/usr/bin/Steam\"]"), std::string::npos);

    // Without a blocklist the names of the earlier update must go too, or applications would stay
    // blocked.
    blocker.update(nullptr, exceptions);
    EXPECT_TRUE(blocker.appNames.empty());
}

TEST(BlockedNotice, ChineseOnlyForExactlyZhHans)
{
    const std::string english =
        "Oops, looks like this app has been blocked by Calmora, please focus on your tasks first!";
    EXPECT_EQ(blockedNotificationText("zh-Hans"), "该应用程序已被Calmora屏蔽，请先专注于你的工作！");
    // The comparison is exact, including case: "zh-hans" gets the English text, as do traditional
    // Chinese and an empty language.
    for (const auto* language : {"en-US", "zh-Hant", "zh-hans", ""})
        EXPECT_EQ(blockedNotificationText(language), english) << language;
}

TEST_F(BlockExecutorTest, ACarriedBlocklistKeepsOneCopyOfEachHostHoweverOftenItIsResumed)
{
    // The category below is carried without hosts; they come from the entry of the same name in
    // this file.
    writeFile(
        home.baseFolder() / "websites.json",
        R"({"version": 1, "categories": [{"name": "News", "urls": ["a.example", "b.example"]}], "websites": []})");
    Blocklist blocklist("uuid", "List");
    blocklist.blockedWebsiteCategories.push_back(
        std::make_shared<WebsiteCategory>("News", std::nullopt, std::vector<std::string>{}, true));
    expandForSession(blocklist);
    // Expanding again stands for a resumed session: the hosts are there already, and adding them
    // blindly would give four entries instead of two.
    expandForSession(blocklist);
    EXPECT_EQ(blocklist.blockedWebsiteCategories[0]->urls,
              (std::vector<std::string>{"a.example", "b.example"}));
}

} // namespace
