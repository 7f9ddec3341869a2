// The built helper program with a headless Chromium started the way a person would start it for tab
// redirects (its own profile folder, a debugging port): a session sends a blocked tab to the blocked
// page, and in proxy mode points the desktop's proxy settings (a private gsettings store) at its
// auto-configuration file, switching them off at the end, and after a helper that was killed.
#include "HeadlessChromium.h"
#include "HelperRequest.h"
#include "block/LocalFileServer.h"
#include "block/RequestedSessionFile.h"
#include "helperlink/HelperProxy.h"
#include "platform/SystemProxySettings.h"
#include "records/BlockSession.h"
#include "records/Configuration.h"
#include "records/SessionHistory.h"
#include "records/User.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <signal.h>
#include <string>
#include <unistd.h>

using namespace calmora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path kHelperProgram =
    fs::path(CALMORA_BUNDLE_DIR) /
    "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper";
const fs::path kResources = fs::path(CALMORA_TEST_SOURCE_DIR) / "../../resources";

class HelperWebsiteBlocking : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.baseFolder() / "html");
        for (const char* name : {"blocked.html", "background.png"})
            fs::copy_file(kResources / name, home.baseFolder() / "html" / name);
        Configuration settings;
        settings.enableProxy = true;
        settings.redirectMethod = Configuration::RedirectMethod::file;
        settings.save();
        // A session is run for somebody only.
        User::writeCurrentUserId(kUserId);
        fs::create_directories(pagesFolder.path());
        test::writeFile(pagesFolder.path() / "page.html", "<html><body>page</body></html>");
        ASSERT_EQ(pages.start(), std::nullopt);
    }
    void TearDown() override { stopHelper(); }

    void startHelper()
    {
        ASSERT_TRUE(fs::exists(kHelperProgram)) << kHelperProgram;
        char* argv[] = {const_cast<char*>(kHelperProgram.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&helper, kHelperProgram.c_str(), nullptr, nullptr, argv, environ), 0);
        ASSERT_TRUE(test::eventually([&] { return ask(nullptr) != "<no reply>"; }, 60s));
    }
    void stopHelper(int signal = SIGKILL)
    {
        if (helper <= 0)
            return;
        ::kill(helper, signal);
        ::waitpid(helper, nullptr, 0);
        helper = -1;
    }

    // Sends the session (or, without one, asks for the active session) and gives the reply.
    static std::string ask(const BlockSession* session) { return test::askHelper(session); }
    void stopSession()
    {
        HelperProxy::sendRequest(
            [](BrisktideHelperProtocol& h) { h.stopCurrentSessionWithReply([](auto&) {}); });
    }

    BlockSession session() const
    {
        BlockSession made;
        made.mode = "Focus";
        made.startTime = std::chrono::system_clock::now();
        made.endTime = *made.startTime + 600s;
        made.blocklist = std::make_shared<Blocklist>("list", "Focus");
        made.blocklist->customWebsites = {blockedHost, upgradedHost};
        made.exceptionlist = std::make_shared<Blocklist>("exceptionlist", "");
        made.exceptionlist->customWebsites = {"fine." + blockedHost};
        return made;
    }

    std::string pageOn(const std::string& host) const
    {
        return "http://" + host + ":" + std::to_string(pages.boundPort()) + "/page.html";
    }
    // A browser whose loads of `upgradedHost` go to the test's page server: asked for over http://, they
    // are tried over https:// first, as the browser does for a name under a public suffix.
    test::HeadlessChromium startBrowser() const
    {
        return test::HeadlessChromium(home.configHome() / "chromium",
                                      {"--host-resolver-rules=MAP *." + upgradedHost +
                                       " 127.0.0.1:" + std::to_string(pages.boundPort())});
    }
    // A tab that moves to `url` from a page of its own: where the session holds loads, its load is held and
    // answered with the blocked page in place, under the blocked address.
    static std::string moveTo(test::HeadlessChromium& browser, const std::string& url)
    {
        const auto id = browser.openTab("about:blank");
        EXPECT_EQ(browser.runScript(id, "location.href = '" + url + "'"), std::nullopt);
        return id;
    }
    // Whether the tab comes to show the blocked page in place at `url`.
    static bool shownInPlace(test::HeadlessChromium& browser, const std::string& id, const std::string& url)
    {
        return shownInPlaceAt(browser, id, {url}) == url;
    }
    // The address, one of `urls`, at which the tab comes to show the blocked page in place; empty if it
    // does not. An address the browser upgrades to https:// falls back to http:// where the upgraded
    // load is not answered in time, as on a crowded machine: either is the site's address.
    static std::string shownInPlaceAt(test::HeadlessChromium& browser, const std::string& id,
                                      const std::vector<std::string>& urls)
    {
        std::string shownAt;
        test::eventually([&] {
            const auto url = browser.tabUrl(id);
            if (std::find(urls.begin(), urls.end(), url) == urls.end() || !browser.showsBlockedPage(id))
                return false;
            shownAt = url;
            return true;
        });
        return shownAt;
    }
    // Probes go to blocked addresses until the session's watch holds one: it connects on a thread of its
    // own, and until it holds loads a tab reaches the site before it is sent to the blocked page. Each
    // probe is a block of the session; how many there were.
    int waitUntilLoadsAreHeld(test::HeadlessChromium& browser, const std::string& name)
    {
        int probes = 0;
        EXPECT_TRUE(test::eventually(
            [&] {
                const auto url = pageOn("probe" + std::to_string(++probes) + "." + name + "." + blockedHost);
                const auto probe = moveTo(browser, url);
                // One that was not held is sent to the blocked page's own address: a block all the same,
                // once it shows the page, however long a crowded machine takes. The first may wait for
                // the session's first look at every browser of the machine, as long as loads may take to
                // be held.
                const bool blocked = test::eventually([&] { return browser.showsBlockedPage(probe); }, 120s);
                EXPECT_TRUE(blocked) << url;
                const bool held = blocked && browser.tabUrl(probe) == url;
                browser.closeTab(probe);
                return held;
            },
            120s))
            << helperLog();
        return probes;
    }
    std::string startSession(BlockSession running)
    {
        EXPECT_EQ(ask(&running), R"({"error": "OK"})");
        EXPECT_TRUE(
            test::eventually([&] { return ask(nullptr).find(running.sessionId) != std::string::npos; }));
        return running.sessionId;
    }
    std::string helperLog() const { return test::readFile(home.baseFolder() / "log/helper.log"); }
    // The history row of the session, once it is recorded.
    std::optional<SessionHistoryItem> historyRow(const std::string& sessionId) const
    {
        for (auto& row : SessionHistory(std::string(kUserId), true).query(std::nullopt, std::nullopt)) {
            if (row.sessionId == sessionId)
                return row;
        }
        return std::nullopt;
    }

    std::string proxyMode()
    {
        std::FILE* pipe = ::popen("gsettings get org.gnome.system.proxy mode", "r");
        std::string output;
        char buffer[128];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        if (pipe)
            ::pclose(pipe);
        return output.substr(0, output.find('\n'));
    }
    // Whether this machine has a network to proxy at all; without one, proxy mode changes nothing.
    static bool hasDefaultRoute() { return !platform::defaultRouteInterface().empty(); }

    static constexpr const char* kUserId = "auth0|website-blocking";
    // The helper acts on every browser of the machine: a host of this run's own keeps it away from the
    // tabs of another run of these tests meanwhile, and theirs from it.
    const std::string blockedHost = "e2e-blocked-" + std::to_string(::getpid()) + ".localhost";
    // Under a public suffix, mapped to the test's page server (see startBrowser()).
    const std::string upgradedHost = "e2e-upgraded-" + std::to_string(::getpid()) + ".example.com";
    test::TempHome home;
    test::ScopedEnv backend{"GSETTINGS_BACKEND", "keyfile"};
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    test::TempDir pagesFolder;
    LocalFileServer pages{0, pagesFolder.path()};
    pid_t helper = -1;
};

TEST_F(HelperWebsiteBlocking, ASessionRedirectsBlockedTabsAndSetsTheProxyUntilItStops)
{
    auto browser = startBrowser();
    startHelper();
    const auto excepted = browser.openTab(pageOn("fine." + blockedHost));
    ASSERT_TRUE(browser.waitForTabUrl(excepted, pageOn("fine." + blockedHost)));

    const auto running = session();
    ASSERT_EQ(ask(&running), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return ask(nullptr).find(running.sessionId) != std::string::npos; }));

    const auto blocked = browser.openTab(pageOn("news." + blockedHost));
    // Held on its way, the tab is shown the blocked page in place; found by a pass, it is sent there.
    EXPECT_TRUE(test::eventually([&] { return browser.showsBlockedPage(blocked); })) << helperLog();
    EXPECT_EQ(browser.tabUrl(excepted), pageOn("fine." + blockedHost));

    const auto pac = test::readFile(home.baseFolder() / "html/current.pac");
    EXPECT_NE(pac.find("\"" + blockedHost + "\""), std::string::npos) << pac;
    if (hasDefaultRoute()) {
        EXPECT_TRUE(test::eventually([&] { return proxyMode() == "'auto'"; }));
    }

    stopSession();
    ASSERT_TRUE(test::eventually([&] {
        return helperLog().find("block website 1 times") != std::string::npos;
    })) << helperLog();
    EXPECT_TRUE(test::eventually([&] { return proxyMode() == "'none'"; }));
    const auto log = helperLog();
    EXPECT_NE(log.find("block news." + blockedHost + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("page.html"), std::string::npos) << "only the host of a blocked tab is logged";
}

// A helper that ends during a session, in order or killed, resumes it at its next start with the blocks
// counted so far, even those counted just before the kill. The tabs still on the blocked page, shown in
// place at their sites' addresses (one opened at an http:// address and shown at https://), are left
// there and not counted again; a tab blocked after the start counts as usual, and so does one going back
// to an address it was blocked at before. One of the tabs blocked is closed before the end, so a count lost
// and tabs counted again cannot make up the figure.
TEST_F(HelperWebsiteBlocking, BlocksCountedBeforeTheHelperEndsAreKeptAndItsTabsLeftWhereTheyAre)
{
    auto browser = startBrowser();
    struct Case {
        int signal;
        const char* name;
    };
    for (const auto& kind : {Case{SIGTERM, "term"}, Case{SIGKILL, "kill"}}) {
        const int signal = kind.signal;
        const char* name = kind.name;
        SCOPED_TRACE(name);
        const auto pageOf = [&](const std::string& label) {
            return pageOn(label + "." + name + "." + blockedHost);
        };
        const auto upgradedPage = [&](const std::string& label) {
            return "://" + label + "." + name + "." + upgradedHost + "/page.html";
        };
        startHelper();
        const auto sessionId = startSession(session());
        const int probes = waitUntilLoadsAreHeld(browser, name);

        const auto moved = moveTo(browser, pageOf("t1"));
        const auto upgraded = browser.openTab("http" + upgradedPage("t2"));
        const auto closed = moveTo(browser, pageOf("t3"));
        EXPECT_TRUE(shownInPlace(browser, moved, pageOf("t1")));
        const auto upgradedAt =
            shownInPlaceAt(browser, upgraded, {"https" + upgradedPage("t2"), "http" + upgradedPage("t2")});
        EXPECT_FALSE(upgradedAt.empty()) << browser.tabUrl(upgraded);
        EXPECT_TRUE(shownInPlace(browser, closed, pageOf("t3")));
        ASSERT_EQ(browser.runScript(moved, "location.href = '" + pageOf("t1b") + "'"), std::nullopt);
        EXPECT_TRUE(shownInPlace(browser, moved, pageOf("t1b")))
            << browser.tabUrl(moved) << " " << browser.tabTitle(moved);
        // A tab moving on within seconds of its block is taken as still settling there, and not counted
        // again; later it would be.
        const int movedOn = helperLog().find(": block t1b." + std::string(name) + "." + blockedHost + "\n") !=
                            std::string::npos;
        browser.closeTab(closed);
        stopHelper(signal);

        const auto restartedAt = helperLog().size();
        startHelper();
        // Probes held by the resumed session show that its watch holds loads: it has met the others.
        const int laterProbes = waitUntilLoadsAreHeld(browser, std::string(name) + "-again");
        EXPECT_EQ(browser.tabUrl(moved), pageOf("t1b"));
        EXPECT_EQ(browser.tabUrl(upgraded), upgradedAt);
        EXPECT_TRUE(browser.showsBlockedPage(moved));
        EXPECT_TRUE(browser.showsBlockedPage(upgraded));
        // Back where it was blocked before the restart, the tab is blocked again: a visit of its own.
        ASSERT_EQ(browser.runScript(moved, "location.href = '" + pageOf("t1") + "'"), std::nullopt);
        EXPECT_TRUE(shownInPlace(browser, moved, pageOf("t1")));
        stopSession();
        std::optional<SessionHistoryItem> row;
        ASSERT_TRUE(test::eventually([&] { return (row = historyRow(sessionId)).has_value(); }))
            << helperLog();
        EXPECT_EQ(row->numTimesBlockingWebsite, probes + 3 + movedOn + laterProbes + 1)
            << helperLog().substr(restartedAt);
        // The row is in before the session leaves "config.json": a helper killed in between resumes it at
        // its next start, where its blocker would take the next case's tabs for its own.
        EXPECT_TRUE(test::eventually([&] { return ask(nullptr) == R"({"error": "No block executor"})"; }));
        browser.closeTabsAt(std::string(".") + name + ".");
        stopHelper();
    }
}

// A session leaves its blocked tabs on the blocked page, at their sites' addresses, so that a reload after
// it brings each site back. The next session, started at once, finds them there: they are blocked
// already, and it neither counts them nor sends them away from their addresses.
TEST_F(HelperWebsiteBlocking, BackToBackSessionsLeaveTheTabsTheFirstBlockedWhereTheyAre)
{
    auto browser = startBrowser();
    startHelper();
    const auto first = startSession(session());
    const int firstProbes = waitUntilLoadsAreHeld(browser, "first");
    const std::vector<std::pair<std::string, std::string>> addresses{
        {"https://secure." + blockedHost + "/page.html", "https://secure." + blockedHost + "/page.html"},
        {pageOn("plain." + blockedHost), pageOn("plain." + blockedHost)},
        {"http://news." + upgradedHost + "/page.html", "https://news." + upgradedHost + "/page.html"}};
    std::vector<std::string> blocked;
    for (const auto& [asked, shown] : addresses)
        blocked.push_back(moveTo(browser, asked));
    std::vector<std::string> shownAt;
    for (std::size_t tab = 0; tab < blocked.size(); ++tab) {
        shownAt.push_back(
            shownInPlaceAt(browser, blocked[tab], {addresses[tab].second, addresses[tab].first}));
        EXPECT_FALSE(shownAt.back().empty()) << addresses[tab].first;
    }
    stopSession();
    std::optional<SessionHistoryItem> row;
    ASSERT_TRUE(test::eventually([&] { return (row = historyRow(first)).has_value(); })) << helperLog();
    EXPECT_EQ(row->numTimesBlockingWebsite, firstProbes + 3);

    const auto second = startSession(session());
    const int secondProbes = waitUntilLoadsAreHeld(browser, "second");
    stopSession();
    ASSERT_TRUE(test::eventually([&] { return (row = historyRow(second)).has_value(); })) << helperLog();
    EXPECT_EQ(row->numTimesBlockingWebsite, secondProbes) << helperLog();
    for (std::size_t tab = 0; tab < blocked.size(); ++tab) {
        EXPECT_EQ(browser.tabUrl(blocked[tab]), shownAt[tab]);
        EXPECT_TRUE(browser.showsBlockedPage(blocked[tab])) << addresses[tab].first;
    }
}

TEST_F(HelperWebsiteBlocking, AProxyLeftOnByAKilledHelperGoesOffWhenTheNextStartsWithoutASession)
{
    if (!hasDefaultRoute()) {
        GTEST_SKIP() << "no default route: proxy mode has no network to point at the helper";
    }
    startHelper();
    const auto running = session();
    ASSERT_EQ(ask(&running), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return proxyMode() == "'auto'"; }));
    stopHelper();
    EXPECT_EQ(proxyMode(), "'auto'");

    // The session is gone meanwhile (its record and its request cleared), so nothing resumes it.
    auto settings = Configuration::load();
    settings.runningSession = nullptr;
    settings.save();
    forgetRequestedSession();
    startHelper();
    EXPECT_TRUE(test::eventually([&] { return proxyMode() == "'none'"; })) << helperLog();
    EXPECT_NE(helperLog().find("Switching off the proxy left set for "), std::string::npos);
}

TEST_F(HelperWebsiteBlocking, ASettingThePersonChangesDuringASessionStaysAtItsEndAndAfterAKilledHelper)
{
    if (!hasDefaultRoute()) {
        GTEST_SKIP() << "no default route: proxy mode has no network to point at the helper";
    }
    platform::GsettingsProxySettings settings;
    const platform::ProxyMode own{"auto", "http://wpad.example/proxy.pac"};
    const auto current = [&] {
        std::string error;
        return settings.current(error).value_or(platform::ProxyMode{"<unreadable>", error});
    };
    const auto timesLogged = [&](const std::string& line) {
        const auto log = helperLog();
        std::size_t count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    };
    // Once the helper has finished pointing the setting at its file: the person's change must come after
    // the session's, as it does for a person.
    const auto pointsAtTheHelper = [&](std::size_t sessions) {
        return timesLogged("Proxy setting points at current.pac") == sessions && current().mode == "auto" &&
               current().autoconfigUrl.ends_with("/html/current.pac");
    };
    const auto setMode = [](const std::string& mode) {
        return std::system(("gsettings set org.gnome.system.proxy mode " + mode).c_str());
    };
    // Once the session's end has dealt with the setting: left alone, or (wrongly) put back.
    const auto settled = [&](std::size_t timesLeftAlone) {
        return timesLogged("Proxy setting left as it was changed during the session") == timesLeftAlone ||
               current() == own;
    };
    ASSERT_EQ(settings.restore(own), std::nullopt);
    startHelper();

    // Switched to manual while the session runs: still manual once the helper has ended the session.
    const auto first = session();
    ASSERT_EQ(ask(&first), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return pointsAtTheHelper(1); })) << helperLog();
    ASSERT_EQ(setMode("manual"), 0);
    stopSession();
    ASSERT_TRUE(test::eventually([&] { return settled(1); })) << helperLog();
    EXPECT_EQ(current().mode, "manual");

    // Switched off while the session runs, then the helper is killed and the next one finds no session.
    ASSERT_EQ(settings.restore(own), std::nullopt);
    const auto second = session();
    ASSERT_EQ(ask(&second), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return pointsAtTheHelper(2); })) << helperLog();
    ASSERT_EQ(setMode("none"), 0);
    stopHelper();
    auto kept = Configuration::load();
    kept.runningSession = nullptr;
    kept.save();
    forgetRequestedSession();
    startHelper();
    ASSERT_TRUE(test::eventually([&] { return settled(2); })) << helperLog();
    EXPECT_EQ(current().mode, "none");
}

} // namespace
