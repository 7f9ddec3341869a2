// The built helper program with a headless Chromium started the way a person would start it for tab
// redirects (its own profile folder, a debugging port): a session sends a blocked tab to the blocked
// page, and in proxy mode points the desktop's proxy settings (a private gsettings store) at its
// auto-configuration file, switching them off at the end, and after a helper that was killed.
#include "HeadlessChromium.h"
#include "block/LocalFileServer.h"
#include "block/RequestedSessionFile.h"
#include "helperlink/HelperProxy.h"
#include "platform/SystemProxySettings.h"
#include "records/BlockSession.h"
#include "records/Configuration.h"
#include "records/SessionHistory.h"
#include "records/User.h"

#include <gtest/gtest.h>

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
    std::string ask(const BlockSession* session)
    {
        auto promise = std::make_shared<std::promise<std::string>>();
        auto settled = std::make_shared<std::once_flag>();
        auto reply = [promise, settled](const std::string& text) {
            std::call_once(*settled, [&] { promise->set_value(text); });
        };
        HelperProxy::sendRequest([&](BrisktideHelperProtocol& h) {
            if (session)
                h.executeSessionWithSessionJson(session->toJsonString(), reply);
            else
                h.queryActiveSessionWithReply(reply);
        });
        auto future = promise->get_future();
        return future.wait_for(5s) == std::future_status::ready ? future.get() : "<no reply>";
    }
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
        made.blocklist->customWebsites = {blockedHost};
        made.exceptionlist = std::make_shared<Blocklist>("exceptionlist", "");
        made.exceptionlist->customWebsites = {"fine." + blockedHost};
        return made;
    }

    std::string pageOn(const std::string& host) const
    {
        return "http://" + host + ":" + std::to_string(pages.boundPort()) + "/page.html";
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
    test::HeadlessChromium browser(home.configHome() / "chromium");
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
// counted so far, even those counted just before the kill; the tabs still on the blocked page are sent
// there again without being counted again, and a tab blocked after the start counts as usual. One of the
// tabs blocked is closed before the end, so a count lost and tabs counted again cannot make up the figure.
TEST_F(HelperWebsiteBlocking, BlocksCountedBeforeTheHelperEndsAreKeptAndTheirTabsNotCountedAgain)
{
    test::HeadlessChromium browser(home.configHome() / "chromium");
    // A tab that moves to `url` from a page of its own: where the session holds loads, its load is held and
    // answered with the blocked page in place, under the blocked address.
    const auto moveTo = [&](const std::string& url) {
        const auto id = browser.openTab("about:blank");
        EXPECT_EQ(browser.runScript(id, "location.href = '" + url + "'"), std::nullopt);
        return id;
    };
    const auto shownInPlace = [&](const std::string& id, const std::string& url) {
        return test::eventually([&] { return browser.showsBlockedPage(id); }) && browser.tabUrl(id) == url;
    };
    struct Case {
        int signal;
        const char* name;
    };
    for (const auto& [signal, name] : {Case{SIGTERM, "term"}, Case{SIGKILL, "kill"}}) {
        SCOPED_TRACE(name);
        const auto pageOf = [&](const std::string& label) {
            return pageOn(label + "." + name + "." + blockedHost);
        };
        startHelper();
        const auto running = session();
        ASSERT_EQ(ask(&running), R"({"error": "OK"})");
        ASSERT_TRUE(
            test::eventually([&] { return ask(nullptr).find(running.sessionId) != std::string::npos; }));
        // The session's watch connects on a thread of its own; until it holds loads, a tab reaches the
        // site before a pass sends it to the blocked page. Probes go there until one is held: each is a
        // block, held or sent, once it shows the blocked page, however long a crowded machine takes.
        int probes = 0;
        ASSERT_TRUE(test::eventually(
            [&] {
                const auto url = pageOf("probe" + std::to_string(++probes));
                const auto probe = moveTo(url);
                const bool blocked = test::eventually([&] { return browser.showsBlockedPage(probe); });
                EXPECT_TRUE(blocked) << url;
                const bool held = blocked && browser.tabUrl(probe) == url;
                browser.closeTab(probe);
                return held;
            },
            120s))
            << helperLog();

        std::vector<std::string> blocked;
        for (const auto* label : {"t1", "t2", "t3"})
            blocked.push_back(moveTo(pageOf(label)));
        EXPECT_TRUE(shownInPlace(blocked[0], pageOf("t1")));
        EXPECT_TRUE(shownInPlace(blocked[1], pageOf("t2")));
        EXPECT_TRUE(shownInPlace(blocked[2], pageOf("t3")));
        browser.closeTab(blocked.back());
        blocked.pop_back();
        stopHelper(signal);

        const auto restartedAt = helperLog().size();
        startHelper();
        // Met again by the resumed session, the tabs still on the blocked page are sent to its address.
        for (const auto& id : blocked)
            EXPECT_TRUE(test::eventually([&] { return browser.tabUrl(id).starts_with("file://"); }));
        EXPECT_TRUE(shownInPlace(moveTo(pageOf("t4")), pageOf("t4")));
        stopSession();
        std::optional<SessionHistoryItem> row;
        ASSERT_TRUE(test::eventually([&] { return (row = historyRow(running.sessionId)).has_value(); }))
            << helperLog();
        EXPECT_EQ(row->numTimesBlockingWebsite, probes + 3 + 1) << helperLog().substr(restartedAt);
        browser.closeTabsAt(std::string(".") + name + "." + blockedHost);
        // The row is in before the session leaves "config.json": a helper killed in between resumes it at
        // its next start, where its blocker would take the next case's tabs for its own.
        EXPECT_TRUE(test::eventually([&] { return ask(nullptr) == R"({"error": "No block executor"})"; }));
        stopHelper();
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
