// The website blocker: which hosts it blocks, what it asks the browsers, where it sends a blocked tab,
// what it counts and logs, and the proxy auto-configuration it writes.
#include "block/BlockWebsiteExecutor.h"

#include "helperlink/HelperProcessState.h"
#include "platform/BackgroundThreads.h"
#include "platform/FakeBrowserTabs.h"
#include "records/HelperLog.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <thread>
#include <tuple>

using namespace calmora;
using Method = Configuration::RedirectMethod;

namespace {

BlocklistPtr listWith(std::vector<std::string> custom, std::vector<std::string> categoryUrls = {})
{
    auto blocklist = std::make_shared<Blocklist>("uuid", "list");
    blocklist->customWebsites = std::move(custom);
    if (!categoryUrls.empty())
        blocklist->blockedWebsiteCategories.push_back(
            std::make_shared<WebsiteCategory>("Social", std::nullopt, std::move(categoryUrls), true));
    return blocklist;
}

class WebsiteBlockerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Configuration::setShared(nullptr);
        HelperLog::resetForTesting();
        HelperLog::setup("helper");
        setBlockedPageUrl(std::nullopt);
    }
    void TearDown() override
    {
        setBlockedPageUrl(std::nullopt);
        Configuration::setShared(nullptr);
        HelperLog::resetForTesting();
    }

    std::string log() const { return test::readFile(*HelperLog::logFilePath()); }

    BlockSessionPtr startSession()
    {
        auto session = std::make_shared<BlockSession>();
        Configuration::update([&](Configuration& configuration) { configuration.runningSession = session; });
        return session;
    }

    std::int64_t websiteCount() { return Configuration::shared().runningSession->numTimesBlockWebsite; }

    // What the auto-configuration file at `pac` answers for each address (or "http://HOST/" for a bare
    // host), a line "ADDRESS ANSWER" each, and whether evaluating it ran code of an entry ("pwned ...").
    std::string pacAnswers(const std::filesystem::path& pac, const std::vector<std::string>& addresses) const
    {
        // dnsDomainIs and shExpMatch as the proxy auto-configuration standard defines them.
        const auto script = home.home() / "evaluate.js";
        test::writeFile(script, R"(
const fs = require('fs');
function dnsDomainIs(host, domain) {
    return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}
function shExpMatch(str, shexp) {
    const pattern = shexp.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
    return new RegExp('^' + pattern + '$').test(str);
}
eval(fs.readFileSync(process.argv[2], 'utf8'));
const answers = process.argv.slice(3).map(a => {
    const url = a.includes('://') ? a : 'http://' + a + '/';
    return a + ' ' + FindProxyForURL(url, new URL(url).hostname);
});
answers.push('pwned ' + (globalThis.pwned === true));
console.log(answers.join('\n'));
)");
        const auto output = home.home() / "answers.txt";
        std::string command = "node '" + script.string() + "' '" + pac.string() + "'";
        for (const auto& address : addresses)
            command += " '" + address + "'";
        command += " > '" + output.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return test::readFile(output);
    }

    test::TempHome home;
    std::shared_ptr<platform::FakeBrowserTabs> tabs = std::make_shared<platform::FakeBrowserTabs>();
};

platform::BrowserTab tab(std::string id, std::string url)
{
    return {std::move(url), std::move(id), 9222, "/devtools/page/" + id};
}

TEST_F(WebsiteBlockerTest, HostSetTakesEveryAddressOfTheListAsWritten)
{
    auto blocklist = listWith({"Custom.Example", ""}, {"a.com", "b.com"});
    blocklist->blockedWebsites.push_back(
        std::make_shared<WebsiteCategory>("Site", std::nullopt, std::vector<std::string>{"c.com"}, false));
    EXPECT_EQ(BlockWebsiteExecutor::hostSet(blocklist),
              (BlockWebsiteExecutor::HostSet{"", "Custom.Example", "a.com", "b.com", "c.com"}));
    EXPECT_TRUE(BlockWebsiteExecutor::hostSet(nullptr).empty());
}

TEST_F(WebsiteBlockerTest, IsBlockedMatchesWholeLabelsWithExceptionsFirst)
{
    struct Case {
        std::vector<std::string> blocked;
        std::vector<std::string> excepted;
        std::string url;
        bool expected;
    };
    const Case cases[] = {
        {{"b.c"}, {}, "https://a.b.c/path?q=1", true},
        {{"b.c"}, {}, "http://x.y.b.c:8080/", true},
        {{"b.c"}, {}, "https://b.c", true},
        {{"b.c"}, {}, "https://ab.c/", false},
        {{"b.c"}, {}, "https://b.cd/", false},
        {{"ample.com"}, {}, "https://example.com/", false},
        {{"example.com"}, {}, "https://mail.example.com/inbox", true},
        {{"Example.COM."}, {}, "https://WWW.Example.com./", true},
        {{"www.b.c"}, {}, "https://b.c/", false},
        {{"b.c"}, {"d.b.c"}, "https://d.b.c/", false},
        {{"b.c"}, {"d.b.c"}, "https://e.d.b.c/", false},
        {{"b.c"}, {"d.b.c"}, "https://b.c/", true},
        {{"b.c"}, {"d.b.c"}, "https://x.b.c/", true},
        {{"same.org"}, {"same.org"}, "https://same.org/", false},
        {{"*.b.c"}, {}, "https://x.b.c/", true},
        {{"*.b.c"}, {}, "https://b.c/", false},
        {{"https://b.c/page"}, {}, "https://b.c/page", false},
        {{""}, {}, "https://any.org/", false},
        {{"b.c"}, {""}, "https://b.c/", true},
        {{"b.c"}, {}, "about:blank", false},
        {{"b.c"}, {}, "file:///srv/b.c", false},
        {{"b.c"}, {}, "b.c", false},
        {{"127.0.0.1"}, {}, "http://127.0.0.1:9463/html/blocked.html", false},
        {{"localhost"}, {}, "http://localhost:9463/hello", false},
        {{"127.0.0.1"}, {}, "http://127.0.0.1:8000/", true},
        {{"1"}, {}, "http://127.0.0.1:9463/html/blocked.html", false},
        {{"0.0.1"}, {}, "http://127.0.0.1:9463/html/blocked.html", false},
        {{"1"}, {}, "http://127.0.0.1:8000/", true},
        {{"0.0.1"}, {}, "http://127.0.0.1:8000/", true},
    };
    for (const auto& c : cases) {
        BlockWebsiteExecutor executor(listWith(c.blocked), listWith(c.excepted), tabs, Method::localServer);
        EXPECT_EQ(executor.isBlocked(c.url), c.expected)
            << c.url << " blocked by " << (c.blocked.empty() ? "" : c.blocked.front());
    }
}

TEST_F(WebsiteBlockerTest, RedirectTargetFollowsTheMethodUnlessTheBlockedPageIsSet)
{
    test::writeFile(home.baseFolder() / "service.json", R"({"webApiBase": "https://api.example.org"})");
    BlockWebsiteExecutor file(nullptr, nullptr, tabs, Method::file);
    BlockWebsiteExecutor local(nullptr, nullptr, tabs, Method::localServer);
    BlockWebsiteExecutor remote(nullptr, nullptr, tabs, Method::remoteServer);
    EXPECT_EQ(file.redirectTarget(), "file://" + home.baseFolder().string() + "/html/blocked.html");
    EXPECT_EQ(local.redirectTarget(), "http://127.0.0.1:9463/html/blocked.html");
    EXPECT_EQ(remote.redirectTarget(), "https://api.example.org/blocked.html");

    // The settings file is read once for the session, not for every address checked.
    test::writeFile(home.baseFolder() / "service.json", R"({"webApiBase": "https://moved.example.org"})");
    EXPECT_EQ(remote.redirectTarget(), "https://api.example.org/blocked.html");
    EXPECT_FALSE(remote.isBlocked("https://api.example.org/blocked.html"));

    // Without a local server the local page would lead nowhere: the file page stands in.
    BlockWebsiteExecutor noServer(nullptr, nullptr, tabs, Method::localServer, 0);
    EXPECT_EQ(noServer.redirectTarget(), file.redirectTarget());

    setBlockedPageUrl("file:///elsewhere/blocked.html");
    EXPECT_EQ(local.redirectTarget(), "file:///elsewhere/blocked.html");
    EXPECT_EQ(remote.redirectTarget(), "file:///elsewhere/blocked.html");
}

// A page of this machine's is shown in place: the file, also when the local server serves it; the
// remote page is not ours to show.
TEST_F(WebsiteBlockerTest, OnlyABlockedPageOfThisMachineIsShownInPlace)
{
    test::writeFile(home.baseFolder() / "service.json", R"({"webApiBase": "https://api.example.org"})");
    test::writeFile(home.baseFolder() / "html/blocked.html", "<html><body>ours</body></html>");
    for (const auto method : {Method::file, Method::localServer}) {
        const auto page = BlockWebsiteExecutor(nullptr, nullptr, tabs, method).pageInPlace();
        ASSERT_NE(page, nullptr);
        EXPECT_NE(page->find("ours"), std::string::npos);
    }
    EXPECT_EQ(BlockWebsiteExecutor(nullptr, nullptr, tabs, Method::remoteServer).pageInPlace(), nullptr);
}

TEST_F(WebsiteBlockerTest, TheRemoteBlockedPageIsNeverRedirectedEvenWhenItsHostIsBlocked)
{
    test::writeFile(home.baseFolder() / "service.json", R"({"webApiBase": "https://api.example.org"})");
    BlockWebsiteExecutor executor(listWith({"example.org"}), nullptr, tabs, Method::remoteServer);
    EXPECT_FALSE(executor.isBlocked("https://api.example.org/blocked.html"));
    EXPECT_FALSE(executor.isBlocked("https://api.example.org/blocked.html?from=x"));
    EXPECT_TRUE(executor.isBlocked("https://api.example.org/other"));
}

TEST_F(WebsiteBlockerTest, OneCheckRedirectsBlockedTabsOfEachBrowserInOrderAndCountsThem)
{
    startSession();
    tabs->setTabs("Google Chrome", {tab("c1", "https://news.b.c/story?token=secret")});
    tabs->setTabs("Microsoft Edge", {tab("e1", "https://d.b.c/"), tab("e2", "https://b.c/")});
    tabs->setTabs("Safari", {tab("s1", "https://unrelated.org/")});
    BlockWebsiteExecutor executor(listWith({"b.c"}), listWith({"d.b.c"}), tabs, Method::localServer);

    executor.check(std::vector<std::string>{"Microsoft Edge", "Safari", "Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));

    EXPECT_EQ(tabs->browsersAsked(), (std::vector<std::string>{"Microsoft Edge", "Safari", "Google Chrome"}));
    const std::string target = "http://127.0.0.1:9463/html/blocked.html";
    EXPECT_EQ(tabs->navigations(),
              (std::vector<std::pair<std::string, std::string>>{{"e2", target}, {"c1", target}}));
    EXPECT_EQ(websiteCount(), 2);
    const auto text = log();
    EXPECT_NE(text.find(": block news.b.c\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": block news.b.c done\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << "the full address is not logged";

    // The tab now shows the blocked page, which the next pass leaves alone.
    executor.check(std::vector<std::string>{"Microsoft Edge", "Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    EXPECT_EQ(tabs->navigations().size(), 2u);
    EXPECT_EQ(websiteCount(), 2);
}

TEST_F(WebsiteBlockerTest, BrowsersFoundWithoutWindowsAreCheckedAfterThoseHandedOverEachOnce)
{
    startSession();
    tabs->setTabs("Headless", {tab("h1", "https://b.c/")});
    tabs->setReachableBrowsers({"Google Chrome", "Headless"});
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, tabs, Method::localServer);

    executor.check(std::vector<std::string>{"Microsoft Edge", "Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    EXPECT_EQ(tabs->browsersAsked(),
              (std::vector<std::string>{"Microsoft Edge", "Google Chrome", "Headless"}));
    EXPECT_EQ(tabs->navigations().size(), 1u);
    EXPECT_EQ(websiteCount(), 1);
}

TEST_F(WebsiteBlockerTest, AWatchedBrowserIsHandledAsItsTabsChangeAndReadAgainOnceItStopsAnswering)
{
    startSession();
    tabs->setTabs("Google Chrome", {tab("c1", "https://b.c/")});
    tabs->setLive(9222, true);
    const std::string target = "http://127.0.0.1:9463/html/blocked.html";
    {
        BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, tabs, Method::localServer);

        // A pass starts watching the browser and leaves the endpoint that answers unread.
        executor.check(std::vector<std::string>{"Google Chrome"});
        ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
        EXPECT_EQ(tabs->watched(), (std::vector<std::string>{"Google Chrome"}));
        EXPECT_TRUE(tabs->navigations().empty());

        // Changes told from the watch's thread are handled at once, whether or not the tab is in front.
        std::thread watchThread([&] {
            tabs->tellTabChanged("Google Chrome", tab("c2", "https://news.b.c/?token=secret"));
            tabs->tellTabChanged("Google Chrome", tab("c3", "https://elsewhere.org/"));
        });
        watchThread.join();
        EXPECT_EQ(tabs->navigations(), (std::vector<std::pair<std::string, std::string>>{{"c2", target}}));
        EXPECT_EQ(websiteCount(), 1);
        const auto text = log();
        EXPECT_NE(text.find(": block news.b.c\n"), std::string::npos) << text;
        EXPECT_NE(text.find(": block news.b.c done\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos);

        // An endpoint that stops answering is read by the next pass.
        tabs->setLive(9222, false);
        executor.check(std::vector<std::string>{"Google Chrome"});
        ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
        EXPECT_EQ(tabs->navigations().size(), 2u);
        EXPECT_EQ(websiteCount(), 2);
    }
    // The watch ended with its blocker.
    EXPECT_FALSE(tabs->tellTabChanged("Google Chrome", tab("c4", "https://b.c/")));
}

// The watch holds the page loads of every blocked host name, as written in addresses; what it holds is
// then decided by the lists as every tab is.
TEST_F(WebsiteBlockerTest, TheWatchHoldsTheLoadsOfTheBlockedHostNames)
{
    BlockWebsiteExecutor executor(listWith({"News.Example.COM.", "*.b.c", "not a host/path"}),
                                  listWith({"X.b.c.", "*.y.b.c", "my_app.b.c", "", "b.c:8080"}), tabs,
                                  Method::localServer);
    EXPECT_EQ(tabs->heldHosts(), (std::vector<std::string>{".b.c", "news.example.com"}));
    // The local server's origins stay reachable whatever is held ("127.0.0.1", "1" or "0.0.1" cover its
    // address); every exception is told of, in the same form, whether or not it is a plain host name, but
    // for one naming a port, which matches no host.
    const std::vector<std::string> own{"127.0.0.1:9463", "localhost:9463"};
    auto excepted = own;
    excepted.insert(excepted.end(), {".y.b.c", "x.b.c", "my_app.b.c"});
    EXPECT_EQ(tabs->exceptedHosts(), excepted);
    for (const auto* entry : {"127.0.0.1", "1", "0.0.1"}) {
        executor.updateLists(listWith({entry}), nullptr);
        EXPECT_EQ(tabs->heldHosts(), (std::vector<std::string>{entry}));
        EXPECT_EQ(tabs->exceptedHosts(), own) << entry;
    }
    executor.updateLists(listWith({"d.e"}), nullptr);
    EXPECT_EQ(tabs->heldHosts(), (std::vector<std::string>{"d.e"}));
    EXPECT_EQ(tabs->exceptedHosts(), own);
    BlockWebsiteExecutor noServer(listWith({"d.e"}), nullptr, tabs, Method::localServer, 0);
    EXPECT_TRUE(tabs->exceptedHosts().empty());
    executor.updateLists(nullptr, nullptr);
    EXPECT_TRUE(tabs->heldHosts().empty());
}

TEST_F(WebsiteBlockerTest, FailuresAreLoggedAndAFailedRedirectStillCounts)
{
    startSession();
    tabs->setTabs("Google Chrome", {tab("c1", "https://b.c/")});
    tabs->setErrors("Google Chrome", {"Google Chrome on port 9222: no answer within 2000 ms"});
    tabs->failNavigation("Cannot navigate to invalid URL");
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, tabs, Method::localServer);

    executor.check(std::vector<std::string>{"Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    EXPECT_EQ(websiteCount(), 1);
    const auto text = log();
    EXPECT_NE(text.find(": Error: Google Chrome on port 9222: no answer within 2000 ms\n"),
              std::string::npos);
    EXPECT_NE(text.find(": Failed to block: Cannot navigate to invalid URL\n"), std::string::npos);
}

TEST_F(WebsiteBlockerTest, WithoutARunningSessionNothingIsCountedAndNoBrowserListMeansNoWork)
{
    tabs->setTabs("Google Chrome", {tab("c1", "https://b.c/")});
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, tabs, Method::localServer);
    executor.check(std::nullopt);
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    EXPECT_TRUE(tabs->browsersAsked().empty());

    executor.check(std::vector<std::string>{"Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    EXPECT_EQ(tabs->navigations().size(), 1u);
    EXPECT_EQ(Configuration::shared().runningSession, nullptr);
}

// The tab watch holds loads from the session's first moment, while the session may still be starting
// (setting the desktop's proxy can take seconds) and is not yet the running one.
TEST_F(WebsiteBlockerTest, ABlockWhileTheSessionIsStillStartingCountsIntoItOnceItRuns)
{
    tabs->setTabs("Google Chrome", {tab("c1", "https://b.c/"), tab("c2", "https://d.b.c/")});
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, tabs, Method::localServer);
    executor.check(std::vector<std::string>{"Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    ASSERT_EQ(tabs->navigations().size(), 2u);

    // Stored as the running session, it holds them on disk at once, not only after the next check.
    Configuration::updateAndSave([](Configuration& configuration) {
        configuration.runningSession = std::make_shared<BlockSession>();
    });
    executor.sessionStored();
    EXPECT_EQ(Configuration::load().runningSession->numTimesBlockWebsite, 2);
    tabs->setTabs("Google Chrome", {});
    executor.check(std::vector<std::string>{"Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    EXPECT_EQ(websiteCount(), 2);
    executor.check(std::vector<std::string>{"Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    EXPECT_EQ(websiteCount(), 2) << "counted once";
}

// Reads "config.json" as each tab is sent to the blocked page.
class DiskReadingTabs : public platform::FakeBrowserTabs {
public:
    std::optional<std::string> navigate(const platform::BrowserTab& tab, const std::string& url) override
    {
        const auto stored = Configuration::load().runningSession;
        {
            std::lock_guard lock(m_mutex);
            m_countsOnDisk.push_back(stored ? stored->numTimesBlockWebsite : -1);
        }
        return FakeBrowserTabs::navigate(tab, url);
    }
    std::vector<std::int64_t> countsOnDisk()
    {
        std::lock_guard lock(m_mutex);
        return m_countsOnDisk;
    }

private:
    std::mutex m_mutex;
    std::vector<std::int64_t> m_countsOnDisk;
};

// A helper killed the moment a tab shows the blocked page must find the block counted at its next start.
TEST_F(WebsiteBlockerTest, EachBlockIsOnDiskBeforeItsTabIsSentToTheBlockedPage)
{
    auto reading = std::make_shared<DiskReadingTabs>();
    Configuration::updateAndSave([](Configuration& configuration) {
        configuration.runningSession = std::make_shared<BlockSession>();
    });
    reading->setTabs("Google Chrome", {tab("c1", "https://b.c/")});
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, reading, Method::localServer);
    executor.check(std::vector<std::string>{"Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    reading->tellTabChanged("Google Chrome", tab("c2", "https://news.b.c/"));
    EXPECT_EQ(reading->countsOnDisk(), (std::vector<std::int64_t>{1, 2}));
}

// A tab read at a blocked address that shows the blocked page in place already (left there by an earlier
// session, or by a helper that ended since) is blocked: neither counted again nor sent away from its
// address; a tab showing the site itself is counted and sent as usual.
TEST_F(WebsiteBlockerTest, ATabReadWhileItShowsTheBlockedPageInPlaceIsLeftWhereItIs)
{
    startSession();
    tabs->setTabs("Google Chrome", {tab("c1", "https://b.c/one")});
    tabs->setTabs("Microsoft Edge", {tab("e1", "https://b.c/two")});
    tabs->setShownInPlace("c1");
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, tabs, Method::localServer);
    executor.check(std::vector<std::string>{"Google Chrome", "Microsoft Edge"});
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    EXPECT_EQ(tabs->navigations(), (std::vector<std::pair<std::string, std::string>>{
                                       {"e1", "http://127.0.0.1:9463/html/blocked.html"}}));
    EXPECT_EQ(websiteCount(), 1);
}

// On a crowded machine a page may take seconds to answer the look at it: its tab is left as it is,
// uncounted, meanwhile. One that stays silent for the whole wait is blocked as any other, once.
TEST_F(WebsiteBlockerTest, ATabWhosePageDoesNotAnswerIsBlockedOnlyOnceItHasBeenSilentForTheWholeWait)
{
    startSession();
    class SilentTabs : public platform::FakeBrowserTabs {
    public:
        platform::PageLook lookAtPage(const platform::BrowserTab&) override
        {
            return platform::PageLook::unanswered;
        }
    };
    auto silent = std::make_shared<SilentTabs>();
    silent->setTabs("Google Chrome", {tab("c1", "https://b.c/one")});
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, silent, Method::localServer);
    constexpr std::chrono::seconds kWait{1};
    executor.setPageAnswerWait(kWait);
    const auto pass = [&] {
        executor.check(std::vector<std::string>{"Google Chrome"});
        return test::eventually([&] { return !executor.isExecuting(); });
    };
    const auto firstLook = std::chrono::steady_clock::now();
    ASSERT_TRUE(pass());
    EXPECT_TRUE(silent->navigations().empty());
    EXPECT_EQ(websiteCount(), 0);

    ASSERT_TRUE(test::eventually([&] { return pass() && !silent->navigations().empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - firstLook, kWait);
    ASSERT_TRUE(pass());
    EXPECT_EQ(silent->navigations().size(), 1u);
    EXPECT_EQ(websiteCount(), 1);
}

// A browser on a crowded machine may take seconds to move a tab it was told to move. Found at the address
// it was counted at, the tab is the same visit, however late: sent again, not counted again. Told of as
// it moves there again (a reload), it is a visit of its own.
TEST_F(WebsiteBlockerTest, ATabFoundStillAtTheAddressItWasCountedAtIsNotCountedAgain)
{
    startSession();
    // The browser answers each redirect, but the tab stays where it is.
    class SlowTabs : public platform::FakeBrowserTabs {
    public:
        std::optional<std::string> navigate(const platform::BrowserTab&, const std::string&) override
        {
            return std::nullopt;
        }
    };
    auto slow = std::make_shared<SlowTabs>();
    slow->setTabs("Google Chrome", {tab("c1", "https://b.c/one")});
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, slow, Method::localServer);
    // No window in which a tab counted is taken as still settling: what counts is the address alone.
    executor.setRedirectSettling(std::chrono::milliseconds(0));
    const auto check = [&] {
        executor.check(std::vector<std::string>{"Google Chrome"});
        ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    };
    check();
    check();
    EXPECT_EQ(websiteCount(), 1);
    EXPECT_NE(log().find(": block b.c, counted already\n"), std::string::npos) << log();

    // Met there by the watch (as it connects, say) it is found as by a check; seen moving there, it is a
    // visit of its own.
    auto met = tab("c1", "https://b.c/one");
    met.metThere = true;
    slow->tellTabChanged("Google Chrome", met);
    slow->tellTabChanged("Google Chrome", tab("c1", "http://127.0.0.1:9463/html/blocked.html"));
    slow->tellTabChanged("Google Chrome", met);
    EXPECT_EQ(websiteCount(), 1);
    slow->tellTabChanged("Google Chrome", tab("c1", "https://b.c/one"));
    EXPECT_EQ(websiteCount(), 2);
    slow->setTabs("Google Chrome", {tab("c1", "https://b.c/two")});
    check();
    EXPECT_EQ(websiteCount(), 3) << "found at another address";
}

// A redirect the browser answers late, with a failure: its held load was dropped while the browser went
// on to the same site another way (an upgraded address falling back to http://). The load that follows
// is the same visit, however long the redirect took; once the tab has settled, a move there counts.
TEST_F(WebsiteBlockerTest, TheLoadThatFollowsARedirectFailedLateIsTheSameVisit)
{
    startSession();
    constexpr auto kSettling = std::chrono::seconds(3);
    // The executor's clock, which the browser's late answer moves on past the settling.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    class LateTabs : public platform::FakeBrowserTabs {
    public:
        explicit LateTabs(std::shared_ptr<std::chrono::steady_clock::time_point> now) : m_now(std::move(now))
        {
        }
        std::optional<std::string> navigate(const platform::BrowserTab&, const std::string&) override
        {
            *m_now += std::chrono::seconds(6); // twice the settling
            return "Invalid InterceptionId.";
        }

    private:
        std::shared_ptr<std::chrono::steady_clock::time_point> m_now;
    };
    auto late = std::make_shared<LateTabs>(now);
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, late, Method::localServer);
    executor.setRedirectSettling(kSettling);
    executor.setClock([now] { return *now; });
    late->tellTabChanged("Google Chrome", tab("c1", "https://b.c/"));
    late->tellTabChanged("Google Chrome", tab("c1", "http://b.c/"));
    EXPECT_EQ(websiteCount(), 1) << log();
    *now += kSettling;
    late->tellTabChanged("Google Chrome", tab("c1", "http://b.c/"));
    EXPECT_EQ(websiteCount(), 2) << log();
}

// Holds every tab read until released, so a check can be caught while it runs.
class HeldTabs : public platform::FakeBrowserTabs {
public:
    platform::ActiveTabs activeTabs(const std::string& browser, const SkipEndpoint& skip = {}) override
    {
        std::unique_lock lock(m_mutex);
        ++m_reads;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        lock.unlock();
        return FakeBrowserTabs::activeTabs(browser, skip);
    }
    void waitForRead()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reads > 0; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_reads = 0;
    bool m_released = false;
};

TEST_F(WebsiteBlockerTest, ACheckWhileOneIsUnderWayIsDroppedNotQueued)
{
    auto held = std::make_shared<HeldTabs>();
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, held, Method::localServer);
    executor.check(std::vector<std::string>{"Google Chrome"});
    held->waitForRead();
    executor.check(std::vector<std::string>{"Google Chrome"});
    executor.check(std::vector<std::string>{"Google Chrome"});
    EXPECT_TRUE(executor.isExecuting());
    held->release();
    ASSERT_TRUE(test::eventually([&] { return !executor.isExecuting(); }));
    EXPECT_EQ(held->reads(), 1);

    executor.check(std::vector<std::string>{"Google Chrome"});
    ASSERT_TRUE(test::eventually([&] { return held->reads() == 2 && !executor.isExecuting(); }));
}

// A blocker of a running session whose check of a blocked tab waits for the browser, until released.
std::pair<std::shared_ptr<HeldTabs>, std::shared_ptr<BlockWebsiteExecutor>> checkHeldInTheBrowser()
{
    auto held = std::make_shared<HeldTabs>();
    held->setTabs("Google Chrome", {tab("tab-1", "https://b.c/")});
    Configuration::update([](Configuration& configuration) {
        configuration.runningSession = std::make_shared<BlockSession>();
    });
    auto executor =
        std::make_shared<BlockWebsiteExecutor>(listWith({"b.c"}), nullptr, held, Method::localServer);
    executor->check(std::vector<std::string>{"Google Chrome"});
    held->waitForRead();
    return {held, executor};
}

TEST_F(WebsiteBlockerTest, ASessionThatStopsDoesNotWaitForACheckUnderWay)
{
    std::shared_ptr<HeldTabs> held;
    std::shared_ptr<BlockWebsiteExecutor> executor;
    std::tie(held, executor) = checkHeldInTheBrowser();
    const std::weak_ptr<BlockWebsiteExecutor> watched = executor;

    // The stopping session lets go of its blocker while the browser has not answered.
    std::atomic<bool> letGo{false};
    std::thread stopping([&] {
        executor.reset();
        letGo = true;
    });
    const bool prompt = test::eventually([&] { return letGo.load(); }, std::chrono::seconds(10));
    held->release();
    stopping.join();
    EXPECT_TRUE(prompt) << "letting go waited for the browser";

    // The check finishes on its own, redirecting the tab, and the blocker goes with it.
    ASSERT_TRUE(test::eventually([&] { return watched.expired(); }));
    platform::backgroundThreads()->joinAll();
    EXPECT_EQ(held->navigations().size(), 1u);
    EXPECT_EQ(websiteCount(), 1);
}

// At the helper's end the blocker is let go of once its checks have ended: on the thread that lets it go,
// so that no thread of it runs on while the process tears down what such a thread uses.
TEST_F(WebsiteBlockerTest, FinishingTheChecksWaitsForTheOneUnderWayAndLeavesTheBlockerToItsOwner)
{
    std::shared_ptr<HeldTabs> held;
    std::shared_ptr<BlockWebsiteExecutor> executor;
    std::tie(held, executor) = checkHeldInTheBrowser();
    const std::weak_ptr<BlockWebsiteExecutor> watched = executor;

    std::atomic<pid_t> endingThread{0};
    std::atomic<bool> finished{false};
    std::thread ending([&] {
        endingThread = ::gettid();
        executor->finishChecks();
        finished = true;
        executor.reset();
        EXPECT_TRUE(watched.expired()) << "the check still held the blocker";
    });
    // Seen waiting while the browser has not answered.
    EXPECT_TRUE(test::eventually([&] { return endingThread != 0 && test::threadWaits(endingThread); }));
    EXPECT_FALSE(finished);
    held->release();
    ending.join();
    EXPECT_EQ(held->navigations().size(), 1u);
}

TEST_F(WebsiteBlockerTest, AListReloadTakesEffectOnTheNextCheck)
{
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, tabs, Method::localServer);
    executor.updateLists(listWith({"other.org"}), listWith({"x.other.org"}));
    EXPECT_FALSE(executor.isBlocked("https://b.c/"));
    EXPECT_TRUE(executor.isBlocked("https://other.org/"));
    EXPECT_FALSE(executor.isBlocked("https://x.other.org/"));
}

TEST_F(WebsiteBlockerTest, BrowserScriptTexts)
{
    EXPECT_EQ(
        BlockWebsiteExecutor::readTabScript("Google Chrome", 120),
        "with timeout of 120 seconds\n   tell application \"Google Chrome\" to get the url of the active "
        "tab of window 1\nend timeout");
    EXPECT_EQ(
        BlockWebsiteExecutor::readTabScript("Safari", 120),
        "with timeout of 120 seconds\n   tell application \"Safari\" to get the url of front document\nend "
        "timeout");
    EXPECT_EQ(BlockWebsiteExecutor::redirectScript("Safari", "file:///b.html", 120),
              "tell application \"Safari\"\n\twith timeout of 120 seconds\n\t\tset url of front document to "
              "\"file:///b.html\"\n\tend timeout\nend tell");
    EXPECT_EQ(BlockWebsiteExecutor::redirectScript("Microsoft Edge", "file:///b.html", 120),
              "tell application \"Microsoft Edge\"\n set currentWindow to front window\n set currentTab to "
              "active tab of currentWindow\n set URL of currentTab to \"file:///b.html\"\nend tell");
}

TEST_F(WebsiteBlockerTest, PacFileTextPutsExceptionsBeforeBlockedHosts)
{
    BlockWebsiteExecutor executor(listWith({"b.c"}), listWith({"d.b.c"}), tabs, Method::localServer);
    EXPECT_EQ(
        executor.pacFileText(),
        "function FindProxyForURL(url, host) {\n"
        "\tif (host == \"d.b.c\" || dnsDomainIs(host, \".d.b.c\")) { return \"DIRECT;\"; }\n"
        "\tif (shExpMatch(url, \"http://127.0.0.1:9463/*\") || shExpMatch(url, \"http://localhost:9463/*\")) "
        "{ return \"DIRECT;\"; }\n"
        "\tif (host == \"b.c\" || dnsDomainIs(host, \".b.c\")) { return \"PROXY 127.0.0.1:9463;\"; }\n"
        "   return \"DIRECT;\";\n}");
    BlockWebsiteExecutor empty(nullptr, nullptr, tabs, Method::localServer);
    EXPECT_EQ(empty.pacFileText(), "function FindProxyForURL(url, host) {\n   return \"DIRECT;\";\n}");
}

TEST_F(WebsiteBlockerTest, PacFileLeavesOutWhatIsNotAHostName)
{
    const std::string injection = "x.org\")) { pwned(); } if (dnsDomainIs(host, \"y.org";
    BlockWebsiteExecutor executor(listWith({"b.c", injection, "a b.org", "https://c.org/", "", "..", "*."}),
                                  nullptr, tabs, Method::localServer);
    const auto text = executor.pacFileText();
    EXPECT_EQ(text.find("pwned"), std::string::npos);
    EXPECT_EQ(text.find("c.org"), std::string::npos);
    EXPECT_EQ(text.find("a b.org"), std::string::npos);
    EXPECT_NE(text.find("\".b.c\""), std::string::npos);
    EXPECT_NE(log().find("Left out of the pac file, not a host name: \"" + injection + "\""),
              std::string::npos);
}

TEST_F(WebsiteBlockerTest, PacFileEvaluatedByAScriptEngine)
{
    const std::string injection = "x.org\")) { globalThis.pwned = true; } if (dnsDomainIs(host, \"y.org";
    BlockWebsiteExecutor executor(listWith({"b.c", "*.wild.org", "same.net", "Upper.ORG.", injection}),
                                  listWith({"d.b.c", "same.net"}), tabs, Method::localServer);
    ASSERT_TRUE(executor.writePacFile());
    const auto pac = home.baseFolder() / "html/current.pac";
    ASSERT_TRUE(std::filesystem::exists(pac));

    const auto answers =
        pacAnswers(pac, {"b.c", "x.b.c", "ab.c", "d.b.c", "e.d.b.c", "a.wild.org", "wild.org", "same.net",
                         "upper.org", "x.org", "y.org", "other.com"});
    EXPECT_EQ(answers, "b.c PROXY 127.0.0.1:9463;\n"
                       "x.b.c PROXY 127.0.0.1:9463;\n"
                       "ab.c DIRECT;\n"
                       "d.b.c DIRECT;\n"
                       "e.d.b.c DIRECT;\n"
                       "a.wild.org PROXY 127.0.0.1:9463;\n"
                       "wild.org DIRECT;\n"
                       "same.net DIRECT;\n"
                       "upper.org PROXY 127.0.0.1:9463;\n"
                       "x.org DIRECT;\n"
                       "y.org DIRECT;\n"
                       "other.com DIRECT;\n"
                       "pwned false\n");
}

// An entry that covers the local server's address ("127.0.0.1", or "1", "0.0.1") sends the browser there
// as to a proxy for every other port, but its own pages go to it directly: it answers no request sent to it
// as a proxy.
TEST_F(WebsiteBlockerTest, PacFileSendsTheLocalServersOwnPagesDirectWhateverTheEntries)
{
    const auto pac = home.baseFolder() / "html/current.pac";
    for (const auto* entry : {"127.0.0.1", "1", "0.0.1", "localhost"}) {
        BlockWebsiteExecutor executor(listWith({entry}), nullptr, tabs, Method::localServer);
        ASSERT_TRUE(executor.writePacFile());
        const auto answers = pacAnswers(pac, {"http://127.0.0.1:9463/html/blocked.html",
                                              "http://localhost:9463/html/current.pac",
                                              "http://127.0.0.1:8000/?http://127.0.0.1:9463/"});
        const bool coversLoopback = std::string_view(entry) != "localhost";
        EXPECT_EQ(answers, std::string("http://127.0.0.1:9463/html/blocked.html DIRECT;\n"
                                       "http://localhost:9463/html/current.pac DIRECT;\n"
                                       "http://127.0.0.1:8000/?http://127.0.0.1:9463/ ") +
                               (coversLoopback ? "PROXY 127.0.0.1:9463;" : "DIRECT;") + "\npwned false\n")
            << entry;
    }
}

TEST_F(WebsiteBlockerTest, PacFileThatCannotBeWrittenIsLogged)
{
    test::writeFile(home.baseFolder() / "html", "a file where the folder should be");
    BlockWebsiteExecutor executor(listWith({"b.c"}), nullptr, tabs, Method::localServer);
    EXPECT_FALSE(executor.writePacFile());
    EXPECT_NE(log().find("Failed to write pac file: "), std::string::npos);
}

} // namespace
