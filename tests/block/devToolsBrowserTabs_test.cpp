// Reading and setting the active tab of a real headless Chromium over its DevTools endpoint, and the
// website blocker driving it: once a pass, and told of tab changes over one long-lived connection (a
// tab that opens or navigates to a blocked host is sent to the blocked page without a pass; once the
// browser stops telling, the passes read its tabs again).
#include "platform/DevToolsBrowserTabs.h"

#include "CheckInIgnoringBrowser.h"
#include "DevToolsRelay.h"
#include "HeadlessChromium.h"
#include "WebSocketEcho.h"
#include "block/BlockWebsiteExecutor.h"
#include "block/LocalFileServer.h"
#include "helperlink/HelperProcessState.h"
#include "records/HelperLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

using namespace calmora;
using namespace std::chrono_literals;

namespace {

// How long a page waits for the first of its large WebSocket messages: under ThreadSanitizer beside
// other browsers the first ones took over a minute.
constexpr std::chrono::seconds kFirstLargeMessages{180};

const std::filesystem::path kShippedPages =
    std::filesystem::path(CALMORA_TEST_SOURCE_DIR) / "../../resources";

class ChromiumTabs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { browser = std::make_unique<test::HeadlessChromium>(); }
    static void TearDownTestSuite() { browser.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(pages.start(), std::nullopt);
        Configuration::setShared(nullptr);
        HelperLog::resetForTesting();
        HelperLog::setup("helper");
    }
    void TearDown() override
    {
        setBlockedPageUrl(std::nullopt);
        Configuration::setShared(nullptr);
        HelperLog::resetForTesting();
    }

    // An address on the test's own page server under a host name of our choice (*.localhost is the
    // loopback address for the browser).
    std::string pageOn(const std::string& host, const std::string& name = "page.html") const
    {
        return "http://" + host + ":" + std::to_string(pages.boundPort()) + "/html/" + name;
    }

    std::string blockedPage() const
    {
        return "http://127.0.0.1:" + std::to_string(pages.boundPort()) + "/html/blocked.html";
    }
    // A blocker of "blocked.localhost" (and `alsoBlocked`) but "fine.blocked.localhost"; with a
    // `localServerPort`, its blocked page is that of the helper's local server there.
    std::shared_ptr<BlockWebsiteExecutor> blocker(const platform::DevToolsBrowserTabs::Options& options,
                                                  const std::vector<std::string>& alsoBlocked = {},
                                                  std::optional<int> localServerPort = std::nullopt)
    {
        auto blocklist = std::make_shared<Blocklist>("u", "list");
        blocklist->customWebsites = {"blocked.localhost"};
        blocklist->customWebsites.insert(blocklist->customWebsites.end(), alsoBlocked.begin(),
                                         alsoBlocked.end());
        auto exceptions = std::make_shared<Blocklist>("exceptionlist", "");
        exceptions->customWebsites = {"fine.blocked.localhost"};
        auto tabs = std::make_shared<platform::DevToolsBrowserTabs>(options);
        if (localServerPort)
            return std::make_shared<BlockWebsiteExecutor>(blocklist, exceptions, std::move(tabs),
                                                          Configuration::RedirectMethod::localServer,
                                                          *localServerPort);
        return std::make_shared<BlockWebsiteExecutor>(blocklist, exceptions, std::move(tabs));
    }
    // One pass, as the session runner makes one a second.
    static bool pass(BlockWebsiteExecutor& executor)
    {
        executor.check(std::vector<std::string>{"Google Chrome"});
        return test::eventually([&] { return !executor.isExecuting(); });
    }
    // A running session to count into, and the blocked page on the test's server.
    BlockSessionPtr startSession()
    {
        setBlockedPageUrl(blockedPage());
        auto session = std::make_shared<BlockSession>();
        Configuration::update([&](Configuration& configuration) { configuration.runningSession = session; });
        return session;
    }
    static std::string log() { return test::readFile(*HelperLog::logFilePath()); }
    // Waits until the block of each host is logged as done.
    static bool blocksDone(std::initializer_list<std::string_view> hosts)
    {
        return test::eventually([&] {
            const auto text = log();
            return std::all_of(hosts.begin(), hosts.end(), [&](std::string_view host) {
                return text.find(": block " + std::string(host) + " done\n") != std::string::npos;
            });
        });
    }
    std::int64_t blocks(const BlockSessionPtr& session)
    {
        std::int64_t count = 0;
        Configuration::update([&](Configuration&) { count = session->numTimesBlockWebsite; });
        return count;
    }

    static std::unique_ptr<test::HeadlessChromium> browser;
    test::TempHome home;
    std::filesystem::path html = [this] {
        std::filesystem::create_directories(home.baseFolder() / "html");
        test::writeFile(home.baseFolder() / "html/page.html", "<html><body>page</body></html>");
        test::writeFile(home.baseFolder() / "html/blocked.html", "<html><body>blocked</body></html>");
        return home.baseFolder() / "html";
    }();
    LocalFileServer pages{0, html};
};

std::unique_ptr<test::HeadlessChromium> ChromiumTabs::browser;

// A message on a debugging channel larger than is kept is read past, its end kept, and the channel goes
// on with the next message, whole; one of the largest size kept comes whole.
TEST(DevToolsChannel, AMessageTooLargeToKeepIsReadPastAndTheNextComesWhole)
{
    using namespace platform::devtools;
    test::WebSocketEcho echo(0);
    for (const std::size_t size : {kReplyLimit, kReplyLimit + 1, 3 * kReplyLimit}) {
        asio::io_context context;
        std::optional<std::string> first;
        std::string end;
        std::optional<std::string> next;
        const auto talk = [&]() -> asio::awaitable<void> {
            websocket::stream<tcp::socket> stream(context);
            co_await openChannel(stream, echo.port(), "/echo");
            co_await stream.async_write(asio::buffer(std::string(size - 3, 'x') + "end"),
                                        asio::use_awaitable);
            co_await stream.async_write(asio::buffer(std::string("{}")), asio::use_awaitable);
            const auto read = co_await readMessage(stream);
            first = read.text;
            end = read.end;
            next = (co_await readMessage(stream)).text;
        };
        asio::co_spawn(context, talk(), [](std::exception_ptr failure) {
            if (failure)
                std::rethrow_exception(failure);
        });
        // It ends once the second message is read: the bound only ends a hang. The largest message takes
        // minutes of a crowded machine under ThreadSanitizer.
        context.run_for(test::waitBound(300s));
        EXPECT_EQ(first.has_value(), size <= kReplyLimit) << size;
        EXPECT_EQ(first.value_or("").size(), size <= kReplyLimit ? size : 0) << size;
        // Of one read past, only its end is kept, where a browser names the page session it is of.
        EXPECT_EQ(end, size <= kReplyLimit ? "" : std::string(kKeptEnd - 3, 'x') + "end") << size;
        EXPECT_EQ(next, "{}") << size;
    }
}

// Whether a browser's tabs are watched follows what the browser delivers: a check-in it leaves
// unanswered costs the watch nothing while its messages keep coming, while one that falls silent as well
// is given up once the check-in has waited its time, and connected anew after the pause.
TEST(DevToolsTabWatchLiveness, AnUnansweredCheckInEndsTheWatchOnlyOnceNothingElseComes)
{
    platform::DevToolsTabWatch::Options options;
    options.checkInInterval = 100ms;
    options.answerTimeout = test::waitBound(1s);
    options.giveUpAfter = 3 * options.answerTimeout;
    options.retryPause = 100ms;
    constexpr auto kEventInterval = 50ms;
    for (const bool delivering : {true, false}) {
        SCOPED_TRACE(delivering ? "delivering" : "silent");
        test::CheckInIgnoringBrowser browser(delivering, kEventInterval);
        platform::DevToolsTabWatch watch(
            [&](const std::string&) { return std::vector<std::uint16_t>{browser.port()}; },
            [](const std::string&, const platform::BrowserTab&) {
                return std::optional<platform::TabRedirect>();
            },
            options);
        watch.watch("Google Chrome");
        ASSERT_TRUE(test::eventually([&] { return watch.isLive(browser.port()); }));
        ASSERT_TRUE(test::eventually([&] { return browser.checkIns() > 0; }));
        if (delivering) {
            // Events for longer than the connection would be given up after.
            const auto enough = browser.events() + static_cast<int>(2 * options.giveUpAfter / kEventInterval);
            EXPECT_TRUE(test::eventually(
                [&] { return !watch.isLive(browser.port()) || browser.events() >= enough; }));
            EXPECT_TRUE(watch.isLive(browser.port()));
        } else {
            // Silent: no longer live, so the passes read its tabs, but the connection stays and goes on
            // holding loads until it is given up.
            const auto silentSince = std::chrono::steady_clock::now();
            EXPECT_TRUE(test::eventually([&] { return !watch.isLive(browser.port()); }));
            EXPECT_EQ(browser.openChannels(), 1);
            EXPECT_TRUE(test::eventually([&] {
                watch.watch("Google Chrome");
                return browser.channels() == 2;
            }));
            EXPECT_GE(std::chrono::steady_clock::now() - silentSince,
                      options.giveUpAfter - options.answerTimeout);
        }
        EXPECT_EQ(browser.channels(), delivering ? 1 : 2);
    }
}

// A browser's debugging port from its command line as /proc shows it: its arguments, or, once Chromium
// has rewritten its process title, one text with the arguments joined by blanks.
TEST(BrowserCommandLine, GivesTheDebuggingPortOfAMainProcessWhetherOrNotItsTitleWasRewritten)
{
    test::TempDir profile;
    test::writeFile(profile.path() / "DevToolsActivePort", "41234\n/devtools/browser/x\n");
    const std::string dataDir = "--user-data-dir=" + profile.str();
    using Arguments = std::vector<std::string>;
    const std::pair<Arguments, std::optional<std::uint16_t>> cases[] = {
        {{"/usr/lib/chromium/chromium", "--remote-debugging-port=9222", "about:blank"}, 9222},
        {{"/usr/lib/chromium/chromium --no-sandbox --remote-debugging-port=9333 about:blank"}, 9333},
        {{"/usr/lib/chromium/chromium", "--remote-debugging-port=0", dataDir}, 41234},
        {{"/usr/lib/chromium/chromium --remote-debugging-port=0 " + dataDir + " about:blank"}, 41234},
        {{"/usr/lib/chromium/chromium --type=renderer --remote-debugging-port=9222"}, std::nullopt},
        {{"/usr/lib/chromium/chromium --no-sandbox about:blank"}, std::nullopt},
        {{"/usr/lib/chromium/chromium"}, std::nullopt},
    };
    for (const auto& [arguments, port] : cases)
        EXPECT_EQ(platform::DevToolsBrowserTabs::debuggingPortOfProcess(arguments), port)
            << arguments.front();
}

TEST_F(ChromiumTabs, ReadsTheFrontTabAndNavigatesIt)
{
    platform::DevToolsBrowserTabs tabs(browser->options());
    EXPECT_EQ(tabs.endpoints("Google Chrome"), (std::vector<std::uint16_t>{browser->port()}));

    const auto id = browser->openTab(pageOn("front.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(id, pageOn("front.localhost")));
    const auto active = tabs.activeTabs("Google Chrome");
    EXPECT_TRUE(active.errors.empty());
    ASSERT_EQ(active.tabs.size(), 1u);
    EXPECT_EQ(active.tabs[0].targetId, id);
    EXPECT_EQ(active.tabs[0].url, pageOn("front.localhost"));

    EXPECT_EQ(tabs.navigate(active.tabs[0], pageOn("elsewhere.localhost")), std::nullopt);
    EXPECT_TRUE(browser->waitForTabUrl(id, pageOn("elsewhere.localhost")));

    auto gone = active.tabs[0];
    gone.webSocketPath = "/devtools/page/NO-SUCH-TARGET";
    EXPECT_NE(tabs.navigate(gone, pageOn("x.localhost")), std::nullopt);
}

TEST_F(ChromiumTabs, ABrowserWithoutAnEndpointIsSkippedSilently)
{
    test::TempDir emptyProfile;
    test::TempDir staleProfile;
    // A port file left by a browser that has ended: nobody listens there any more.
    LocalFileServer closed(0, emptyProfile.path());
    ASSERT_EQ(closed.start(), std::nullopt);
    const auto stalePort = closed.boundPort();
    closed.stop();
    test::writeFile(staleProfile.path() / "DevToolsActivePort",
                    std::to_string(stalePort) + "\n/devtools/browser/x\n");

    platform::DevToolsBrowserTabs::Options options;
    options.scanProcesses = false;
    options.profileFolders["Google Chrome"] = {emptyProfile.path(), staleProfile.path()};
    platform::DevToolsBrowserTabs tabs(options);
    const auto active = tabs.activeTabs("Google Chrome");
    EXPECT_TRUE(active.tabs.empty());
    EXPECT_TRUE(active.errors.empty());
    EXPECT_TRUE(tabs.activeTabs("Microsoft Edge").tabs.empty());
}

TEST_F(ChromiumTabs, AnEndpointThatIsNoBrowserIsReported)
{
    test::TempDir profile;
    test::writeFile(profile.path() / "DevToolsActivePort", std::to_string(pages.boundPort()) + "\n");
    platform::DevToolsBrowserTabs::Options options;
    options.scanProcesses = false;
    options.endpointHolders = {::getpid()};
    options.profileFolders["Google Chrome"] = {profile.path()};
    // What is reported is the answer: a crowded machine's page server may take longer than a browser is
    // given to give it.
    options.timeout = test::waitBound(30s);
    const auto active = platform::DevToolsBrowserTabs(options).activeTabs("Google Chrome");
    EXPECT_TRUE(active.tabs.empty());
    ASSERT_EQ(active.errors.size(), 1u);
    EXPECT_NE(active.errors[0].find("answered 404"), std::string::npos) << active.errors[0];
}

// A listener in a process of its own, of another user ("nobody") or of this one, that tells through a
// pipe of the connections it accepts whenever it is asked.
class ListenerProcess {
public:
    enum class User { nobody, same };

    explicit ListenerProcess(User user)
    {
        int told[2];
        int asked[2];
        if (::pipe(told) != 0 || ::pipe(asked) != 0)
            throw std::runtime_error("no pipe");
        const passwd* nobody = user == User::nobody ? ::getpwnam("nobody") : nullptr;
        if (user == User::nobody && !nobody)
            throw std::runtime_error("no user nobody");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(told[0]);
            ::close(asked[1]);
            // The socket belongs to whoever made it: made after the change of user.
            if (nobody && (::setgid(nobody->pw_uid) != 0 || ::setuid(nobody->pw_uid) != 0))
                ::_exit(1);
            const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
                ::listen(listening, 16) != 0 ||
                ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                ::_exit(1);
            const std::uint16_t port = ntohs(address.sin_port);
            if (::write(told[1], &port, sizeof port) != sizeof port)
                ::_exit(1);
            for (;;) {
                pollfd ready[2] = {{listening, POLLIN, 0}, {asked[0], POLLIN, 0}};
                if (::poll(ready, 2, -1) < 0)
                    ::_exit(1);
                // Every connection made before a question is told of before its answer.
                while (::accept(listening, nullptr, nullptr) >= 0) {
                    if (::write(told[1], "c", 1) != 1)
                        ::_exit(1);
                }
                char question = 0;
                if ((ready[1].revents & POLLIN) != 0 &&
                    (::read(asked[0], &question, 1) != 1 || ::write(told[1], "a", 1) != 1))
                    ::_exit(0);
            }
        }
        ::close(told[1]);
        ::close(asked[0]);
        m_told = told[0];
        m_asked = asked[1];
        if (::read(m_told, &m_port, sizeof m_port) != sizeof m_port)
            throw std::runtime_error("the listener did not start");
    }
    ~ListenerProcess()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_told);
        ::close(m_asked);
    }
    ListenerProcess(const ListenerProcess&) = delete;
    ListenerProcess& operator=(const ListenerProcess&) = delete;

    std::uint16_t port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    // How many connections were made to it so far (every one whose connect() has returned).
    int connections()
    {
        if (::write(m_asked, "?", 1) != 1)
            throw std::runtime_error("the listener is gone");
        for (char mark = 0; mark != 'a';) {
            if (::read(m_told, &mark, 1) != 1)
                throw std::runtime_error("the listener is gone");
            if (mark == 'c')
                ++m_connections;
        }
        return m_connections;
    }

private:
    pid_t m_pid = -1;
    int m_told = -1;
    int m_asked = -1;
    std::uint16_t m_port = 0;
    int m_connections = 0;
};

TEST(DevToolsEndpointOwner, ListenersOfAnotherUserOrOfNoBrowserProcessAreNeverTalkedTo)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs to start a listener as another user";
    ListenerProcess other(ListenerProcess::User::nobody);
    test::TempDir html;
    LocalFileServer ours(0, html.path());
    ASSERT_EQ(ours.start(), std::nullopt);
    struct Case {
        const char* name;
        std::uint16_t port;
        std::vector<pid_t> holders;
        const char* reason;
    };
    // The other user's process is named as a holder: its user alone refuses it.
    const std::vector<Case> cases{
        {"another user's listener", other.port(), {other.pid()}, "its listener belongs to user"},
        {"this user's listener outside the browser",
         static_cast<std::uint16_t>(ours.boundPort()),
         {},
         "no Google Chrome process holds its listener"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::TempDir profile;
        test::writeFile(profile.path() / "DevToolsActivePort",
                        std::to_string(testCase.port) + "\n/devtools/browser/x\n");
        platform::DevToolsBrowserTabs::Options options;
        options.scanProcesses = false;
        options.profileFolders["Google Chrome"] = {profile.path()};
        options.endpointHolders = testCase.holders;
        std::vector<std::string> reports;
        std::mutex reportsMutex;
        options.report = [&](const std::string& line) {
            std::lock_guard lock(reportsMutex);
            reports.push_back(line);
        };
        platform::DevToolsBrowserTabs tabs(options);
        EXPECT_TRUE(tabs.mayReachBrowsersWithoutWindows());
        EXPECT_TRUE(tabs.endpoints("Google Chrome").empty());
        // Refused, the port gives the website check no reason to wake while no browser shows a window.
        EXPECT_FALSE(tabs.mayReachBrowsersWithoutWindows());
        const auto active = tabs.activeTabs("Google Chrome");
        EXPECT_TRUE(active.tabs.empty());
        EXPECT_TRUE(active.errors.empty());
        {
            // The watch connects to every endpoint it takes at once, in the order found: a stand-in of
            // this user's that it takes, found after the refused port, shows when a connection to that
            // port would have been made.
            ListenerProcess taken(ListenerProcess::User::same);
            test::TempDir takenProfile;
            test::writeFile(takenProfile.path() / "DevToolsActivePort",
                            std::to_string(taken.port()) + "\n/devtools/browser/x\n");
            auto watchedOptions = options;
            watchedOptions.profileFolders["Google Chrome"].push_back(takenProfile.path());
            watchedOptions.endpointHolders.push_back(taken.pid());
            watchedOptions.report = nullptr; // the refusal is looked at on `tabs`
            platform::DevToolsBrowserTabs watched(watchedOptions);
            auto watch = watched.watchTabs([](const std::string&, const platform::BrowserTab&) {
                return std::optional<platform::TabRedirect>();
            });
            ASSERT_NE(watch, nullptr);
            watch->watch("Google Chrome");
            EXPECT_TRUE(test::eventually([&] { return taken.connections() > 0; }, 10s));
            watch.reset();
        }
        EXPECT_EQ(other.connections(), 0);
        std::lock_guard lock(reportsMutex);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("Refused the debugging endpoint of Google Chrome on port " +
                                  std::to_string(testCase.port) + ": " + testCase.reason),
                  std::string::npos)
            << reports[0];
    }
}

TEST_F(ChromiumTabs, TheBrowserIsFoundFromItsOwnProcess)
{
    platform::DevToolsBrowserTabs::Options options;
    options.scanProcesses = true;
    const auto ports = platform::DevToolsBrowserTabs(options).endpoints("Google Chrome");
    EXPECT_NE(std::find(ports.begin(), ports.end(), browser->port()), ports.end());
}

// Reading the tabs once a pass, as for a browser that tells of no tab changes.
TEST_F(ChromiumTabs, WithoutTabEventsTheBlockerSendsABlockedTabToTheBlockedPageWithinOnePass)
{
    const auto session = startSession();
    auto options = browser->options();
    options.tabEvents = false;
    // What is proved is the number of passes: a look at a page that has just answered is given as long
    // as a crowded machine may take to answer it again.
    options.timeout = test::waitBound(30s);
    const auto blocking = blocker(options);
    auto& executor = *blocking;
    const auto pass = [&] {
        return ChromiumTabs::pass(executor);
    };
    const auto blockedPage = this->blockedPage();

    const auto excepted = browser->openTab(pageOn("fine.blocked.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(excepted, pageOn("fine.blocked.localhost")));
    ASSERT_TRUE(pass());
    EXPECT_EQ(browser->tabUrl(excepted), pageOn("fine.blocked.localhost"));

    const auto unrelated = browser->openTab(pageOn("unrelated.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(unrelated, pageOn("unrelated.localhost")));
    ASSERT_TRUE(pass());
    EXPECT_EQ(browser->tabUrl(unrelated), pageOn("unrelated.localhost"));
    EXPECT_EQ(blocks(session), 0);

    const auto blocked = browser->openTab(pageOn("news.blocked.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(blocked, pageOn("news.blocked.localhost")));
    // A page that does not answer yet is given time before it is moved (as one busy with a script is); a
    // new tab's page on a crowded machine may take seconds to answer its first script.
    ASSERT_TRUE(test::eventually([&] { return browser->runScript(blocked, "0") == std::nullopt; }));
    ASSERT_TRUE(pass());
    EXPECT_TRUE(browser->waitForTabUrl(blocked, blockedPage));
    EXPECT_EQ(blocks(session), 1);

    // The blocked page is left alone on the next pass.
    ASSERT_TRUE(pass());
    EXPECT_EQ(blocks(session), 1);
    EXPECT_EQ(browser->tabUrl(blocked), blockedPage);
}

// A service worker that answers its pages' loads from the network first, keeping a copy of each for when
// the network fails, and on a message fetches the address it names, answering "reached" or "held". It
// brings a script of the site's in, as large sites' workers do.
constexpr const char* kServiceWorker = R"(
importScripts("/imported.js");
self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(clients.claim()));
self.addEventListener("fetch", (event) => event.respondWith(
    fetch(event.request).then((response) => {
        const copy = response.clone();
        event.waitUntil(caches.open("site").then((cache) => cache.put(event.request, copy)));
        return response;
    }).catch(() => caches.match(event.request))));
self.addEventListener("message", (event) => event.waitUntil(
    fetch(event.data, {mode: "no-cors"}).then(() => "reached", () => "held")
        .then((result) => event.source.postMessage(result))));
)";

// A service worker with navigation preload, a common option: the browser asks the site for the page as
// the worker starts, and the worker answers with that.
constexpr const char* kPreloadWorker = R"(
self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(
    self.registration.navigationPreload.enable().then(() => clients.claim())));
self.addEventListener("fetch", (event) => {
    if (event.request.mode === "navigate")
        event.respondWith((async () => (await event.preloadResponse) || fetch(event.request))());
});
)";

// A page that signs in (a cookie) and registers the worker, /sw.js or the one `?worker=` names, and is
// titled "ready" once the worker runs (with its navigation preload on, where it has it); a fragment it
// moves to is sent to the worker, whose answer becomes its title.
constexpr const char* kWorkerPage = R"(<html><head><title>site</title></head><body><script>
document.cookie = "session=signed-in; max-age=3600";
const script = "/" + (new URLSearchParams(location.search).get("worker") || "sw.js");
navigator.serviceWorker.register(script).then(() => navigator.serviceWorker.ready).then(async (registration) => {
    navigator.serviceWorker.onmessage = (event) => { document.title = event.data; };
    addEventListener("hashchange", () => registration.active.postMessage(location.hash.slice(1)));
    while (script != "/sw.js" && !(await registration.navigationPreload.getState()).enabled)
        await new Promise((resolve) => setTimeout(resolve, 100));
    document.title = "ready";
});
</script></body></html>)";

// A web site of its own that counts the requests it is sent; /worker-page registers a service worker.
class CountingSite {
public:
    CountingSite()
    {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_requested += request.get_header_value("Host") + request.path + " ";
            if (request.has_header("Service-Worker-Navigation-Preload"))
                m_preloads += request.get_header_value("Host") + request.target + " (" +
                              request.get_header_value("Cookie") + ") ";
            if (request.path == "/sw.js")
                response.set_content(kServiceWorker, "text/javascript");
            else if (request.path == "/preload-sw.js")
                response.set_content(kPreloadWorker, "text/javascript");
            else if (request.path == "/imported.js")
                response.set_content("self.imported = true;", "text/javascript");
            else if (request.path == "/worker-page")
                response.set_content(kWorkerPage, "text/html");
            else
                response.set_content("<html><body>site</body></html>", "text/html");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~CountingSite()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string page(const std::string& host, const std::string& path = "/article") const
    {
        return "http://" + host + ":" + std::to_string(m_port) + path;
    }
    // The hosts and paths asked for, in order.
    std::string requested() const
    {
        std::lock_guard lock(m_mutex);
        return m_requested;
    }
    // The hosts and addresses (with their queries) asked for by a service worker's navigation preload, each
    // with the cookies it carried.
    std::string preloads() const
    {
        std::lock_guard lock(m_mutex);
        return m_preloads;
    }
    // Whether the page at `url` (one of page()'s) was asked for since `from` (a length of requested()).
    bool heard(const std::string& url, std::size_t from = 0) const
    {
        return requested().find(url.substr(url.find("//") + 2), from) != std::string::npos;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::string m_requested;
    std::string m_preloads;
    std::thread m_thread;
};

// The first pass starts watching the browser, and the watch connects on a thread of its own: tabs are
// opened on blocked hosts of `site` until one shows the blocked page without the site hearing of it. The
// watch holds loads before it hears of any tab, so from then on the blocker holds the loads of blocked
// hosts. The tabs opened before settle on the blocked page as well before this returns, so that none of
// them is still being sent there (and counted) when a test starts counting: on a loaded machine one may
// take longer than its own wait. A probe's own load, let go before loads were held, may still reach the
// site later: tests look for their own hosts there.
bool waitUntilLoadsAreHeld(test::HeadlessChromium& browser, const CountingSite& site,
                           const std::function<bool(const std::string& tab)>& showsBlockedPage)
{
    int probe = 0;
    std::vector<std::string> probes;
    const bool held = test::eventually(
        [&] {
            const auto host = "ready" + std::to_string(++probe) + ".blocked.localhost";
            // Left open: one closed while it is being sent off would make the blocker log a failure.
            const auto id = probes.emplace_back(browser.openTab(site.page(host)));
            return showsBlockedPage(id) && site.requested().find(host) == std::string::npos;
        },
        120s);
    return held && std::all_of(probes.begin(), probes.end(), showsBlockedPage);
}

TEST_F(ChromiumTabs, TabsOpeningOrNavigatingToABlockedHostAreRedirectedWithoutAPass)
{
    const auto session = startSession();
    const auto moving = browser->openTab(pageOn("unrelated.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(moving, pageOn("unrelated.localhost")));
    auto executor = blocker(browser->options());
    // The first pass starts watching the browser; no pass follows. A tab opened before the watch has
    // connected is met as one already open, whose own first load may cut the redirect short.
    ASSERT_TRUE(pass(*executor));
    CountingSite probes;
    ASSERT_TRUE(waitUntilLoadsAreHeld(*browser, probes, [&](const std::string& tab) {
        return browser->waitForTabUrl(tab, blockedPage());
    })) << probes.requested();
    const auto blocksBefore = blocks(session);
    const auto logBefore = log().size();

    const auto opened = browser->openTab(pageOn("news.blocked.localhost"));
    EXPECT_TRUE(browser->waitForTabUrl(opened, blockedPage()));
    const auto excepted = browser->openTab(pageOn("fine.blocked.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(excepted, pageOn("fine.blocked.localhost")));

    // A tab in the background that navigates (here at the tab layer's asking) is caught as well; that
    // navigation may be cut short by the redirect.
    platform::DevToolsBrowserTabs(browser->options())
        .navigate({"", moving, browser->port(), "/devtools/page/" + moving},
                  pageOn("mail.blocked.localhost"));
    EXPECT_TRUE(browser->waitForTabUrl(moving, blockedPage()));

    EXPECT_TRUE(test::eventually([&] { return blocks(session) == blocksBefore + 2; })) << blocks(session);
    EXPECT_EQ(browser->tabUrl(excepted), pageOn("fine.blocked.localhost"));
    // Each redirect is done once the browser answers it.
    EXPECT_TRUE(blocksDone({"news.blocked.localhost", "mail.blocked.localhost"})) << log();
    EXPECT_NE(log().find(": block news.blocked.localhost\n"), std::string::npos) << log();
    EXPECT_EQ(log().find("Failed to block", logBefore), std::string::npos) << log();
    // Stopping the blocker closes the connection and joins its thread.
    executor.reset();
}

TEST_F(ChromiumTabs, ATabTheSessionBlocksSendsNoRequestToTheBlockedSite)
{
    const auto session = startSession();
    CountingSite site;
    const auto moving = browser->openTab(pageOn("unrelated.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(moving, pageOn("unrelated.localhost")));
    auto executor = blocker(browser->options());
    ASSERT_TRUE(pass(*executor));
    ASSERT_TRUE(waitUntilLoadsAreHeld(*browser, site, [&](const std::string& tab) {
        return browser->waitForTabUrl(tab, blockedPage());
    })) << site.requested();
    const auto blocksBefore = blocks(session);
    // A probe opened before the watch had connected may have been cut short: only what follows counts.
    const auto logBefore = log().size();

    // A tab that opens on a blocked host, and a tab that navigates to one.
    const auto opened = browser->openTab(site.page("news.blocked.localhost"));
    EXPECT_TRUE(browser->waitForTabUrl(opened, blockedPage()));
    platform::DevToolsBrowserTabs(browser->options())
        .navigate({"", moving, browser->port(), "/devtools/page/" + moving},
                  site.page("mail.blocked.localhost"));
    EXPECT_TRUE(browser->waitForTabUrl(moving, blockedPage()));
    EXPECT_TRUE(test::eventually([&] { return blocks(session) == blocksBefore + 2; })) << blocks(session);

    // An excepted host below a blocked one is held and let go: it loads as before. (A probe's own load,
    // let go before the watch held loads, may reach the site late; what counts is the blocked tabs'.)
    const auto excepted = browser->openTab(site.page("fine.blocked.localhost"));
    EXPECT_TRUE(browser->waitForTabUrl(excepted, site.page("fine.blocked.localhost")));
    EXPECT_TRUE(test::eventually([&] {
        return site.requested().find("fine.blocked.localhost") != std::string::npos;
    })) << site.requested();
    EXPECT_EQ(site.requested().find("news."), std::string::npos) << site.requested();
    EXPECT_EQ(site.requested().find("mail."), std::string::npos) << site.requested();
    EXPECT_EQ(blocks(session), blocksBefore + 2);
    EXPECT_EQ(log().find("Failed to block", logBefore), std::string::npos) << log();
}

// A page that is not blocked may send and receive messages larger than the browser's channel reads
// whole: where the browser tells of its network events, they carry them, and each is read past while the
// channel stays open. Background tabs that load a blocked site meanwhile are held as ever, none reaches it.
TEST_F(ChromiumTabs, LargeMessagesOfAnAllowedPageLeaveTheWatchOpen)
{
    startSession();
    CountingSite site;
    const auto background = browser->openTab(pageOn("unrelated.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(background, pageOn("unrelated.localhost")));
    auto executor = blocker(browser->options());
    ASSERT_TRUE(pass(*executor));
    ASSERT_TRUE(waitUntilLoadsAreHeld(*browser, site, [&](const std::string& tab) {
        return browser->waitForTabUrl(tab, blockedPage());
    })) << site.requested();
    const auto logBefore = log().size();

    // The page in front sends 10 MiB over a WebSocket, gets it back, and again.
    test::WebSocketEcho echo(10 * 1024 * 1024);
    const auto chat = browser->openTab(echo.page("chat.localhost"));
    const auto echoes = [&] {
        const auto title = browser->tabTitle(chat);
        return title.starts_with("echoed ") ? std::stoi(title.substr(7)) : -1;
    };
    ASSERT_TRUE(test::eventually([&] { return echoes() >= 1; }, kFirstLargeMessages))
        << browser->tabTitle(chat);

    // Each load follows another round of the large message, with a pass before it as the session
    // makes one a second.
    std::vector<std::string> loads;
    for (int load = 1; load <= 6; ++load) {
        const int echoesBefore = echoes();
        ASSERT_TRUE(test::eventually([&] { return echoes() > echoesBefore; })) << browser->tabTitle(chat);
        ASSERT_TRUE(pass(*executor));
        const auto host = "load" + std::to_string(load) + ".blocked.localhost";
        const auto url = loads.emplace_back(site.page(host));
        platform::DevToolsBrowserTabs(browser->options())
            .navigate({"", background, browser->port(), "/devtools/page/" + background}, url);
        ASSERT_TRUE(test::eventually([&] {
            return site.heard(url) || log().find(": block " + host + " done\n") != std::string::npos;
        })) << log();
    }
    const auto reached =
        std::count_if(loads.begin(), loads.end(), [&](const std::string& url) { return site.heard(url); });
    EXPECT_EQ(reached, 0) << site.requested();
    EXPECT_EQ(log().find("Failed to block", logBefore), std::string::npos) << log();
    browser->closeTab(chat);
}

// Allowed tabs whose WebSockets carry large messages all the time cost the block nothing: with the
// watch's own bounds (a check-in unanswered for 3 seconds), tabs opened on blocked hosts meanwhile are
// held and shown the blocked page, none reaches the site.
TEST_F(ChromiumTabs, BusyAllowedPagesLeaveTheLoadsOfBlockedHostsHeld)
{
    startSession();
    CountingSite site;
    auto options = browser->options();
    options.watch.answerTimeout = platform::DevToolsTabWatch::Options{}.answerTimeout;
    auto executor = blocker(options);
    ASSERT_TRUE(pass(*executor));
    ASSERT_TRUE(waitUntilLoadsAreHeld(*browser, site, [&](const std::string& tab) {
        return browser->waitForTabUrl(tab, blockedPage());
    })) << site.requested();

    // Three tabs are each sent 20 MiB over a WebSocket every half second.
    test::WebSocketEcho server(20 * 1024 * 1024, 500ms);
    std::vector<std::string> busy;
    for (int tab = 1; tab <= 3; ++tab)
        busy.push_back(browser->openTab(server.pushedPage("chat" + std::to_string(tab) + ".localhost")));
    const auto received = [&] {
        int count = 0;
        for (const auto& tab : busy) {
            const auto title = browser->tabTitle(tab);
            count += title.starts_with("pushed ") ? std::stoi(title.substr(7)) : 0;
        }
        return count;
    };
    ASSERT_TRUE(test::eventually([&] { return received() >= 3; }, kFirstLargeMessages)) << received();
    const auto receivedBefore = received();

    // Tabs open on blocked hosts meanwhile, a pass before each as the session makes one a second. Each is
    // awaited until the site hears of it or it shows the blocked page.
    std::vector<std::string> loads;
    int shown = 0;
    for (int load = 1; load <= 10; ++load) {
        ASSERT_TRUE(pass(*executor));
        const auto url = loads.emplace_back(site.page("busy" + std::to_string(load) + ".blocked.localhost"));
        const auto tab = browser->openTab(url);
        test::eventually([&] { return site.heard(url) || browser->tabUrl(tab) == blockedPage(); }, 30s);
        shown += browser->tabUrl(tab) == blockedPage() ? 1 : 0;
    }
    const auto reached =
        std::count_if(loads.begin(), loads.end(), [&](const std::string& url) { return site.heard(url); });
    EXPECT_EQ(reached, 0) << site.requested() << "\n" << log();
    EXPECT_EQ(shown, 10);
    // The large messages go on: on a crowded machine the next may come only after the loads.
    EXPECT_TRUE(test::eventually([&] { return received() > receivedBefore; })) << received();
    for (const auto& tab : busy)
        browser->closeTab(tab);
}

// The blocked page of this machine, shown in place, as the shipped one.
class ChromiumTabsInPlace : public ChromiumTabs {
protected:
    void SetUp() override
    {
        ChromiumTabs::SetUp();
        for (const char* name : {"blocked.html", "background.png"})
            std::filesystem::copy_file(kShippedPages / name, html / name,
                                       std::filesystem::copy_options::overwrite_existing);
        session = startSession();
        setBlockedPageUrl("file://" + (html / "blocked.html").string());
    }
    // Starts the blocker (see blocker()) and waits until it holds the loads of blocked hosts.
    void startBlocking(const std::vector<std::string>& alsoBlocked = {},
                       std::optional<int> localServerPort = std::nullopt)
    {
        executor = blocker(browser->options(), alsoBlocked, localServerPort);
        ASSERT_TRUE(pass(*executor));
        ASSERT_TRUE(waitUntilLoadsAreHeld(*browser, site, [&](const std::string& tab) {
            return showsBlockedPage(tab);
        })) << site.requested();
        // A probe opened before the watch had connected may have been cut short: only what follows
        // counts.
        logBefore = log().size();
    }
    // The tabs stay at blocked addresses: the tests that come after in this browser must not meet them.
    void TearDown() override
    {
        executor.reset();
        browser->closeTabsAt(".blocked.localhost");
        ChromiumTabs::TearDown();
    }
    bool showsBlockedPage(const std::string& tab)
    {
        return test::eventually([&] { return browser->showsBlockedPage(tab); });
    }
    // The requests the site heard since `from` (a length of requested()).
    std::string heardSince(std::size_t from) const { return site.requested().substr(from); }
    // How often the log tells of a block of `host` since the blocker held loads.
    std::size_t blocksLogged(const std::string& host) const
    {
        const auto text = log().substr(logBefore);
        std::size_t count = 0;
        for (auto at = text.find(": block " + host + "\n"); at != std::string::npos;
             at = text.find(": block " + host + "\n", at + 1))
            ++count;
        return count;
    }
    void navigate(const std::string& tab, const std::string& url) const
    {
        platform::DevToolsBrowserTabs(browser->options())
            .navigate({"", tab, browser->port(), "/devtools/page/" + tab}, url);
    }

    BlockSessionPtr session;
    CountingSite site;
    std::shared_ptr<BlockWebsiteExecutor> executor;
    std::size_t logBefore = 0;
};

// The blocked page of this machine (a file here) is shown in place: the held load is answered with the
// page itself, which brings its picture along, so the tab makes one navigation and needs no second
// renderer, and the blocked site hears of nothing, the picture included.
TEST_F(ChromiumTabsInPlace, AHeldTabIsShownTheBlockedPageInPlace)
{
    startBlocking();
    const auto blocksBefore = blocks(session);

    const auto opened = browser->openTab(site.page("news.blocked.localhost"));
    EXPECT_TRUE(showsBlockedPage(opened)) << browser->tabTitle(opened);
    EXPECT_EQ(browser->tabUrl(opened), site.page("news.blocked.localhost"));
    EXPECT_TRUE(test::eventually([&] { return blocks(session) == blocksBefore + 1; })) << blocks(session);
    // The passes leave it there.
    ASSERT_TRUE(pass(*executor));
    EXPECT_EQ(browser->tabUrl(opened), site.page("news.blocked.localhost"));
    EXPECT_EQ(blocks(session), blocksBefore + 1);

    // Moving on to another blocked address, the tab is held and answered again.
    navigate(opened, site.page("mail.blocked.localhost"));
    EXPECT_TRUE(browser->waitForTabUrl(opened, site.page("mail.blocked.localhost")));
    EXPECT_TRUE(showsBlockedPage(opened)) << browser->tabTitle(opened);
    // An excepted page reaching the site shows it has had its chance to hear of the blocked tab.
    browser->openTab(site.page("fine.blocked.localhost"));
    EXPECT_TRUE(test::eventually([&] { return site.heard(site.page("fine.blocked.localhost")); }));
    EXPECT_EQ(site.requested().find("news."), std::string::npos) << site.requested();
    EXPECT_EQ(site.requested().find("mail."), std::string::npos) << site.requested();
    EXPECT_TRUE(blocksDone({"news.blocked.localhost", "mail.blocked.localhost"})) << log();
    EXPECT_EQ(log().find("Failed to block", logBefore), std::string::npos) << log();
}

TEST_F(ChromiumTabsInPlace, AnAddressWithAFragmentStaysInPlace)
{
    startBlocking();
    const auto address = site.page("part.blocked.localhost") + "#section";
    const auto tab = browser->openTab(address);
    EXPECT_TRUE(showsBlockedPage(tab)) << browser->tabTitle(tab);
    // Another blocked tab that the watch answered shows that it has taken in everything the first one
    // told before: the first one committing its address.
    const auto later = browser->openTab(site.page("later.blocked.localhost"));
    EXPECT_TRUE(showsBlockedPage(later));
    EXPECT_TRUE(blocksDone({"part.blocked.localhost", "later.blocked.localhost"})) << log();
    EXPECT_EQ(blocksLogged("part.blocked.localhost"), 1u) << log();
    EXPECT_EQ(browser->tabUrl(tab), address);
    EXPECT_TRUE(browser->showsBlockedPage(tab));
}

TEST_F(ChromiumTabsInPlace, GoingBackAfterTheSessionLoadsTheSite)
{
    startBlocking();
    const auto address = site.page("back.blocked.localhost");
    const auto tab = browser->openTab(address);
    EXPECT_TRUE(showsBlockedPage(tab));
    navigate(tab, site.page("after.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(tab, site.page("after.localhost")));
    EXPECT_EQ(site.requested().find("back.blocked.localhost"), std::string::npos) << site.requested();

    // The session ends.
    executor.reset();
    // Goes back once the script has answered: going back at once may take the page away before it can.
    ASSERT_EQ(browser->runScript(tab, "setTimeout(() => history.back(), 0)"), std::nullopt);
    EXPECT_TRUE(test::eventually([&] { return site.heard(address); })) << site.requested();
    EXPECT_TRUE(browser->waitForTabUrl(tab, address));
    EXPECT_TRUE(
        test::eventually([&] { return browser->tabTitle(tab) != "Blocked during your focus session"; }));
}

// The blocked page shown in place stays in its tab after the session, at the site's address. The next
// session's blocker meets it as it connects: that tab is blocked already, so it is neither counted again
// nor sent to the blocked page's own address, which would cost it the site's address. A tab that shows the
// site itself is blocked as ever, and so is the kept tab once it loads its address again.
TEST_F(ChromiumTabsInPlace, ATabLeftOnTheBlockedPageByAnEarlierSessionIsLeftWhereItIs)
{
    startBlocking();
    const auto address = site.page("kept.blocked.localhost");
    const auto kept = browser->openTab(address);
    ASSERT_TRUE(showsBlockedPage(kept));
    executor.reset();
    const auto onSite = browser->openTab(site.page("site.blocked.localhost"));
    ASSERT_TRUE(test::eventually([&] { return site.heard(site.page("site.blocked.localhost")); }));

    platform::DevToolsBrowserTabs tabs(browser->options());
    const auto tabAt = [&](const std::string& id) {
        return platform::BrowserTab{browser->tabUrl(id), id, browser->port(), "/devtools/page/" + id};
    };
    EXPECT_EQ(tabs.lookAtPage(tabAt(kept)), platform::PageLook::shownInPlace);
    EXPECT_EQ(tabs.lookAtPage(tabAt(onSite)), platform::PageLook::otherPage);

    startBlocking();
    // The tab on the site, met as the watch connected as the kept one was, is sent to the blocked page.
    EXPECT_TRUE(browser->waitForTabUrl(onSite, "file://" + (html / "blocked.html").string()));
    ASSERT_TRUE(pass(*executor));
    EXPECT_EQ(browser->tabUrl(kept), address);
    EXPECT_TRUE(browser->showsBlockedPage(kept));
    EXPECT_EQ(blocksLogged("kept.blocked.localhost"), 0u) << log();
    EXPECT_TRUE(blocksDone({"site.blocked.localhost"})) << log();

    // Loaded again, it is held and counted as any tab going to a blocked address.
    const auto countedBefore = blocks(session);
    ASSERT_EQ(browser->runScript(kept, "location.reload()"), std::nullopt);
    EXPECT_TRUE(test::eventually([&] { return blocksLogged("kept.blocked.localhost") == 1; })) << log();
    EXPECT_TRUE(test::eventually([&] { return blocks(session) == countedBefore + 1; }));
    EXPECT_TRUE(showsBlockedPage(kept));
    // The browser's list of tabs may miss a tab in the midst of its reload for a moment.
    EXPECT_TRUE(browser->waitForTabUrl(kept, address)) << browser->tabUrl(kept);
    EXPECT_FALSE(site.heard(address)) << site.requested();
    browser->closeTab(onSite);
}

// On a crowded machine a page may take seconds to answer the look at it. A tab left on the blocked page
// whose page is that slow is still left where it is, uncounted, by the blocker that meets it, whether its
// watch or its passes look; one that takes far longer is sent on (see pageAnswerTimeout).
TEST_F(ChromiumTabsInPlace, ATabLeftOnTheBlockedPageAnsweringLateIsLeftWhereItIs)
{
    startBlocking();
    const auto address = site.page("slow.blocked.localhost");
    const auto slow = browser->openTab(address);
    ASSERT_TRUE(showsBlockedPage(slow));
    ASSERT_TRUE(blocksDone({"slow.blocked.localhost"})) << log();
    executor.reset();
    logBefore = log().size();

    // Busy for longer than a page used to be given, from a moment after the script has answered.
    constexpr std::chrono::seconds kBusy{8};
    ASSERT_EQ(browser->runScript(slow, "setTimeout(() => { const end = Date.now() + " +
                                           std::to_string(kBusy.count() * 1000) +
                                           "; while (Date.now() < end); }, 0)"),
              std::nullopt);
    const auto busySince = std::chrono::steady_clock::now();
    executor = blocker(browser->options());
    ASSERT_TRUE(pass(*executor));
    // The page answers again once its loop is over, and so it does the blocker's look.
    ASSERT_TRUE(test::eventually([&] { return browser->runScript(slow, "0") == std::nullopt; }));
    ASSERT_LT(std::chrono::steady_clock::now() - busySince, kBusy * 3)
        << "the page was busy for so long that the blocker may rightly have given up on it";
    ASSERT_TRUE(pass(*executor));
    // A tab the watch has met since shows that it has taken in the slow one's answer.
    const auto later = browser->openTab(site.page("later.blocked.localhost"));
    EXPECT_TRUE(showsBlockedPage(later));
    EXPECT_TRUE(blocksDone({"later.blocked.localhost"})) << log();
    EXPECT_EQ(browser->tabUrl(slow), address);
    EXPECT_TRUE(browser->showsBlockedPage(slow));
    EXPECT_EQ(blocksLogged("slow.blocked.localhost"), 0u) << log();
}

// A site whose service worker answers its pages' loads hears nothing from the browser during the
// session: a navigation to it is held and shown the blocked page as any other, and what a service worker
// asks of a blocked host fails, while it reaches an excepted one.
TEST_F(ChromiumTabsInPlace, ASiteWithAServiceWorkerHearsNothing)
{
    const auto workerSite = site.page("sw.blocked.localhost", "/worker-page");
    const auto registering = browser->openTab(workerSite);
    ASSERT_TRUE(test::eventually([&] { return browser->tabTitle(registering) == "ready"; }));
    navigate(registering, pageOn("unrelated.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(registering, pageOn("unrelated.localhost")));
    // An allowed site's worker, its page left open.
    const auto allowed = site.page("worker.localhost", "/worker-page");
    const auto asking = browser->openTab(allowed);
    ASSERT_TRUE(test::eventually([&] { return browser->tabTitle(asking) == "ready"; }));
    startBlocking();
    const auto heardBefore = site.requested().size();

    navigate(registering, site.page("sw.blocked.localhost", "/x"));
    EXPECT_TRUE(browser->waitForTabUrl(registering, site.page("sw.blocked.localhost", "/x")));
    EXPECT_TRUE(showsBlockedPage(registering)) << browser->tabTitle(registering);
    EXPECT_EQ(browser->tabUrl(registering), site.page("sw.blocked.localhost", "/x"));

    const auto askWorker = [&](const std::string& url) {
        navigate(asking, allowed + "#" + url);
        EXPECT_TRUE(test::eventually([&] { return browser->tabTitle(asking) != "ready"; }));
        const auto title = browser->tabTitle(asking);
        navigate(asking, allowed);
        EXPECT_TRUE(test::eventually([&] { return browser->tabTitle(asking) == "ready"; }));
        return title;
    };
    EXPECT_EQ(askWorker(site.page("sw.blocked.localhost", "/from-worker")), "held");
    EXPECT_EQ(askWorker(site.page("fine.blocked.localhost", "/from-worker")), "reached");
    EXPECT_EQ(heardSince(heardBefore).find("sw.blocked.localhost"), std::string::npos)
        << heardSince(heardBefore);
    EXPECT_TRUE(site.heard(site.page("fine.blocked.localhost", "/from-worker"), heardBefore));
    EXPECT_EQ(log().find("Failed to block", logBefore), std::string::npos) << log();
}

// No request of any kind reaches a blocked host during the session: not the icon the browser fetches for
// a tab shown the blocked page, nor a picture or a frame that an allowed page takes from it, while an
// excepted host below it gets them all.
TEST_F(ChromiumTabsInPlace, NoRequestOfAnyKindReachesABlockedHost)
{
    startBlocking();
    const auto heardBefore = site.requested().size();
    const auto blocked = browser->openTab(site.page("icon.blocked.localhost"));
    EXPECT_TRUE(showsBlockedPage(blocked)) << browser->tabTitle(blocked);

    // An allowed page with a picture and a frame from the blocked host and from an excepted one; its title
    // tells when all four have settled.
    const auto embedded = [&](const std::string& host) {
        return "<img src='" + site.page(host, "/picture") + "' onerror='settled()' onload='settled()'>" +
               "<iframe src='" + site.page(host, "/frame") + "' onload='settled()'></iframe>";
    };
    test::writeFile(html / "embedding.html",
                    "<html><head><title>waiting</title></head><body><script>let count = 0; function "
                    "settled() { if (++count == 4) document.title = 'settled'; }</script>" +
                        embedded("pictures.blocked.localhost") + embedded("fine.blocked.localhost") +
                        "</body></html>");
    const auto embedding = browser->openTab(pageOn("unrelated.localhost", "embedding.html"));
    EXPECT_TRUE(test::eventually([&] { return browser->tabTitle(embedding) == "settled"; }))
        << browser->tabTitle(embedding) << "\n"
        << heardSince(heardBefore);

    // The icon of an excepted page reaching the site shows the browser has fetched those of the tabs
    // before it.
    const auto excepted = browser->openTab(site.page("fine.blocked.localhost"));
    EXPECT_TRUE(test::eventually([&] {
        return site.heard(site.page("fine.blocked.localhost", "/favicon.ico"), heardBefore);
    })) << heardSince(heardBefore);
    const auto heard = heardSince(heardBefore);
    EXPECT_EQ(heard.find("icon.blocked.localhost"), std::string::npos) << heard;
    EXPECT_EQ(heard.find("pictures.blocked.localhost"), std::string::npos) << heard;
    EXPECT_TRUE(site.heard(site.page("fine.blocked.localhost", "/picture"), heardBefore)) << heard;
    EXPECT_TRUE(site.heard(site.page("fine.blocked.localhost", "/frame"), heardBefore)) << heard;
    EXPECT_EQ(log().find("Failed to block", logBefore), std::string::npos) << log();
}

// Registers the service worker of `site` on `host` in the browser (the one `workerPage` registers), as a
// visit before the session would, and leaves the tab on an allowed page.
void registerWorker(test::HeadlessChromium& browser, const CountingSite& site, const std::string& host,
                    const std::string& allowedPage, const std::string& workerPage = "/worker-page")
{
    const auto tab = browser.openTab(site.page(host, workerPage));
    ASSERT_TRUE(test::eventually([&] { return browser.tabTitle(tab) == "ready"; })) << browser.tabTitle(tab);
    platform::DevToolsBrowserTabs(browser.options())
        .navigate({"", tab, browser.port(), "/devtools/page/" + tab}, allowedPage);
    ASSERT_TRUE(browser.waitForTabUrl(tab, allowedPage));
}

// How often `text` holds `part`.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// What a site heard (a text of CountingSite::requested()) without the requests `left` (of the same form).
std::string heardWithout(std::string heard, std::initializer_list<std::string> left)
{
    for (const auto& request : left) {
        for (auto at = heard.find(request); at != std::string::npos; at = heard.find(request))
            heard.erase(at, request.size());
    }
    return heard;
}

// In a profile where the blocked site registered a service worker that answers its pages from the network
// first, as large sites do, a tab that opens on the site loads through the worker before the tab can be
// told to skip it. What the worker asks of the site is held and fails, the worker answers from its copy,
// and the tab is sent to the blocked page; what the browser offers no way to hold is its own check for a
// newer worker script, which follows such a load: the script, and the script it imports. Nothing else
// reaches the site: no page, no icon.
TEST_F(ChromiumTabsInPlace, TabsOpeningOnASiteWithAWorkerLetOnlyItsUpdateCheckReachIt)
{
    // The worker keeps a copy of the article, read before the session.
    registerWorker(*browser, site, "opened.blocked.localhost", site.page("opened.blocked.localhost"));
    startBlocking();
    const auto heardBefore = site.requested().size();
    for (int tab = 1; tab <= 5; ++tab) {
        const auto opened = browser->openTab(site.page("opened.blocked.localhost"));
        EXPECT_TRUE(showsBlockedPage(opened)) << tab << ": " << browser->tabTitle(opened);
    }
    // A busy page, which keeps its network events off and so does not skip workers, moving there loads
    // through the worker as well.
    test::WebSocketEcho chat(1024, 100ms);
    const auto busy = browser->openTab(chat.pushedPage("chat.localhost"));
    ASSERT_TRUE(test::eventually([&] { return browser->tabTitle(busy).starts_with("pushed 1"); }));
    navigate(busy, site.page("opened.blocked.localhost", "/from-a-busy-page"));
    EXPECT_TRUE(showsBlockedPage(busy)) << browser->tabTitle(busy);

    const auto excepted = browser->openTab(site.page("fine.blocked.localhost"));
    EXPECT_TRUE(test::eventually([&] {
        return site.heard(site.page("fine.blocked.localhost", "/favicon.ico"), heardBefore);
    })) << heardSince(heardBefore);
    // The browser checks for a newer worker script a few seconds after the last load the worker answered:
    // it asks for the imported script as well.
    const auto script = site.page("opened.blocked.localhost", "/sw.js ").substr(7);
    const auto imported = site.page("opened.blocked.localhost", "/imported.js ").substr(7);
    EXPECT_TRUE(test::eventually([&] { return occurrences(heardSince(heardBefore), imported) > 0; }))
        << heardSince(heardBefore);
    const auto checks = occurrences(heardSince(heardBefore), script);
    const auto imports = occurrences(heardSince(heardBefore), imported);
    // What the blocked host heard, but for the worker's update checks.
    const auto heard = heardWithout(heardSince(heardBefore), {script, imported});
    EXPECT_EQ(heard.find("opened.blocked.localhost"), std::string::npos) << heardSince(heardBefore);
    EXPECT_EQ(log().find("Failed to block", logBefore), std::string::npos) << log();
    std::cout << "update checks: " << checks << " of the worker's script, " << imports
              << " of the script it imports\n";
}

// A site whose service worker has navigation preload on: a tab that the browser opens straight on the
// site's address (as for a link opened in a new tab) has the browser ask the site for the page, with its
// cookies, as the worker starts, before the tab can be told of; the tab is then sent to the blocked page.
// The browser offers no way to hold that request. The blocked page here is the local server's, as the
// helper's is, and an entry covering its address is held beside the site: the page's offline rule leaves
// the local server's own origin on the network all the same.
TEST_F(ChromiumTabsInPlace, ANavigationPreloadWorkerLetsATabOpenedOnItsSiteReachIt)
{
    registerWorker(*browser, site, "preload.blocked.localhost", site.page("preload.blocked.localhost"),
                   "/worker-page?worker=preload-sw.js");
    setBlockedPageUrl(std::nullopt);
    startBlocking({"127.0.0.1"}, pages.boundPort());
    const auto preloadsBefore = site.preloads().size();
    for (int tab = 1; tab <= 3; ++tab) {
        const auto opened =
            browser->openTab(site.page("preload.blocked.localhost", "/?n=" + std::to_string(tab)));
        EXPECT_TRUE(showsBlockedPage(opened)) << tab << ": " << browser->tabTitle(opened);
    }
    // The browser sends the preload beside the tab's own load: the site may hear it a moment after the
    // tab shows the blocked page.
    const auto preloads = [&] {
        return site.preloads().substr(preloadsBefore);
    };
    for (int tab = 1; tab <= 3; ++tab) {
        const auto asked = site.page("preload.blocked.localhost", "/?n=" + std::to_string(tab)).substr(7);
        EXPECT_TRUE(test::eventually([&] {
            return preloads().find(asked + " (session=signed-in)") != std::string::npos;
        })) << preloads();
    }
    std::cout << "the site was asked by navigation preload for: " << preloads() << "\n";
}

// A page that moves to such a site (here a busy one, which keeps its network events off and so does not
// skip workers) loads through the worker, but the browser asks the site for nothing: the page keeps the
// blocked hosts off the network, the request of the navigation preload too. The page is sent to the blocked
// page, and the site hears only the browser's check for a newer worker script.
TEST_F(ChromiumTabsInPlace, PagesMovingToASiteWithANavigationPreloadWorkerSendItNoRequest)
{
    registerWorker(*browser, site, "moved.blocked.localhost", pageOn("unrelated.localhost"),
                   "/worker-page?worker=preload-sw.js");
    startBlocking();
    const auto heardBefore = site.requested().size();
    test::WebSocketEcho chat(1024, 100ms);
    const auto busy = browser->openTab(chat.pushedPage("chat.localhost"));
    for (int move = 1; move <= 3; ++move) {
        ASSERT_TRUE(test::eventually([&] { return browser->tabTitle(busy).starts_with("pushed "); }));
        // The watch answering a blocked tab opened now shows that it has taken in the page's socket, told
        // before: from then on the page is busy. (Until then it skips workers, so a move would prove
        // nothing of a busy page.)
        const auto witness =
            browser->openTab(site.page("witness.blocked.localhost", "/?m=" + std::to_string(move)));
        ASSERT_TRUE(showsBlockedPage(witness)) << browser->tabTitle(witness);
        navigate(busy, site.page("moved.blocked.localhost", "/?m=" + std::to_string(move)));
        EXPECT_TRUE(showsBlockedPage(busy)) << move << ": " << browser->tabTitle(busy);
        navigate(busy, chat.pushedPage("chat.localhost"));
    }
    // An excepted page reaching the site shows it has had its chance to hear of the moves.
    browser->openTab(site.page("fine.blocked.localhost"));
    EXPECT_TRUE(
        test::eventually([&] { return site.heard(site.page("fine.blocked.localhost"), heardBefore); }));
    const auto heard = heardWithout(heardSince(heardBefore),
                                    {site.page("moved.blocked.localhost", "/preload-sw.js ").substr(7)});
    EXPECT_EQ(heard.find("moved.blocked.localhost"), std::string::npos) << heardSince(heardBefore);
    EXPECT_EQ(site.preloads().find("moved.blocked.localhost"), std::string::npos) << site.preloads();
    EXPECT_EQ(log().find("Failed to block", logBefore), std::string::npos) << log();
}

// The browser may connect to a blocked site's address as a tab opens there, before any request that could
// be held (its own pre-connect), but sends nothing on such a connection; an excepted host's request comes
// as ever.
TEST_F(ChromiumTabs, ABlockedSiteMayBeConnectedToButIsSentNothing)
{
    startSession();
    CountingSite probes;
    auto executor = blocker(browser->options());
    ASSERT_TRUE(pass(*executor));
    ASSERT_TRUE(waitUntilLoadsAreHeld(*browser, probes, [&](const std::string& tab) {
        return browser->waitForTabUrl(tab, blockedPage());
    })) << probes.requested();
    std::atomic<int> connections{0};
    std::mutex mutex;
    std::string received;
    test::LoopbackService site(
        [&](test::LoopbackService::tcp::socket socket) -> boost::asio::awaitable<void> {
            ++connections;
            std::array<char, 4096> buffer{};
            for (;;) {
                const auto size =
                    co_await socket.async_read_some(boost::asio::buffer(buffer), boost::asio::use_awaitable);
                std::lock_guard lock(mutex);
                received.append(buffer.data(), size);
            }
        });
    const auto address = [&](const std::string& host) {
        return "http://" + host + ":" + std::to_string(site.port()) + "/";
    };
    const auto blocked = browser->openTab(address("connect.blocked.localhost"));
    EXPECT_TRUE(browser->waitForTabUrl(blocked, blockedPage()));
    browser->openTab(address("fine.blocked.localhost"));
    const auto heard = [&] {
        std::lock_guard lock(mutex);
        return received;
    };
    EXPECT_TRUE(
        test::eventually([&] { return heard().find("fine.blocked.localhost") != std::string::npos; }));
    EXPECT_EQ(heard().find("connect.blocked.localhost"), std::string::npos) << heard();
    std::cout << "connections to the site: " << connections << "\n";
}

// A WebSocket that an allowed page opens to a blocked host reaches it: the browser holds no WebSocket's
// opening request but with the page's network events on, which tell of all the page sends and receives.
// (A profile of its own, with no service worker on a blocked host, where pages keep them off.)
TEST_F(ChromiumTabs, AnAllowedPagesWebSocketToABlockedHostReachesIt)
{
    startSession();
    test::HeadlessChromium profile;
    CountingSite site;
    auto executor = blocker(profile.options());
    ASSERT_TRUE(pass(*executor));
    ASSERT_TRUE(waitUntilLoadsAreHeld(profile, site, [&](const std::string& tab) {
        return profile.waitForTabUrl(tab, blockedPage());
    })) << site.requested();
    const auto socket = "ws" + site.page("socket.blocked.localhost", "/socket").substr(4);
    test::writeFile(html / "socket.html",
                    "<html><head><title>waiting</title></head><body><script>const socket = new WebSocket('" +
                        socket +
                        "'); socket.onerror = () => { document.title = 'closed'; };</script></body></html>");
    const auto tab = profile.openTab(pageOn("unrelated.localhost", "socket.html"));
    EXPECT_TRUE(test::eventually([&] { return profile.tabTitle(tab) == "closed"; })) << profile.tabTitle(tab);
    EXPECT_TRUE(site.heard(site.page("socket.blocked.localhost", "/socket"))) << site.requested();
}

// Times, over `count` tabs opened on blocked hosts 1.5 seconds apart beside three allowed tabs that are each
// sent 20 MiB over a WebSocket every half second, how long the tabs took in all to show the blocked page
// (the time beyond the gaps).
std::chrono::milliseconds timeToBlockBesideBusyPages(test::HeadlessChromium& browser,
                                                     const CountingSite& site, BlockWebsiteExecutor& executor,
                                                     const std::string& blockedPage, int count)
{
    test::WebSocketEcho server(20 * 1024 * 1024, 500ms);
    std::vector<std::string> busy;
    for (int tab = 1; tab <= 3; ++tab)
        busy.push_back(browser.openTab(server.pushedPage("chat" + std::to_string(tab) + ".localhost")));
    const auto received = [&] {
        int total = 0;
        for (const auto& tab : busy) {
            const auto title = browser.tabTitle(tab);
            total += title.starts_with("pushed ") ? std::stoi(title.substr(7)) : 0;
        }
        return total;
    };
    EXPECT_TRUE(test::eventually([&] { return received() >= 3; }, kFirstLargeMessages)) << received();
    std::chrono::milliseconds took{0};
    for (int load = 1; load <= count; ++load) {
        executor.check(std::vector<std::string>{"Google Chrome"});
        const auto start = std::chrono::steady_clock::now();
        const auto tab = browser.openTab(site.page("busy" + std::to_string(load) + ".blocked.localhost"));
        EXPECT_TRUE(test::eventually([&] { return browser.tabUrl(tab) == blockedPage; }, 60s));
        const auto spent = std::chrono::steady_clock::now() - start;
        took += std::chrono::duration_cast<std::chrono::milliseconds>(spent);
        std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(0s, 1500ms - spent));
    }
    for (const auto& tab : busy)
        browser.closeTab(tab);
    return took;
}

// Busy allowed pages cost the browser no more in a profile where a blocked site registered a service
// worker than in one without: their network events, on there so that their loads can skip the workers,
// are turned off once they carry much.
TEST_F(ChromiumTabs, BusyAllowedPagesCostNoMoreInAProfileWhereABlockedSiteHasAWorker)
{
    startSession();
    CountingSite site;
    std::map<bool, std::chrono::milliseconds> took;
    for (const bool withWorker : {false, true}) {
        test::HeadlessChromium profile;
        if (withWorker)
            registerWorker(profile, site, "sw.blocked.localhost", pageOn("unrelated.localhost"));
        auto options = profile.options();
        options.watch.answerTimeout = platform::DevToolsTabWatch::Options{}.answerTimeout;
        auto executor = blocker(options);
        ASSERT_TRUE(pass(*executor));
        ASSERT_TRUE(waitUntilLoadsAreHeld(profile, site, [&](const std::string& tab) {
            return profile.waitForTabUrl(tab, blockedPage());
        })) << site.requested();
        took[withWorker] = timeToBlockBesideBusyPages(profile, site, *executor, blockedPage(), 6);
    }
    std::cout << "time to the blocked page beside busy pages: " << took[false].count()
              << " ms without a worker, " << took[true].count() << " ms with one\n";
    // A second of slack a load, for a crowded machine where a single load may stall that long.
    EXPECT_LE(took[true], 2 * took[false] + test::waitBound(6s));
}

// A browser slow to take the connection, as on a starved machine, is waited for with the helper's own
// bounds: once it answers, the loads of blocked hosts are held. Given up as too slow and made anew, the
// connection would never come to hold them. (The watch alone, asked to watch once a second as the session
// does: no pass sends a tab away.)
TEST_F(ChromiumTabs, ABrowserSlowToTakeTheConnectionHasItsLoadsHeldOnceItDoes)
{
    CountingSite site;
    test::DevToolsRelay relay(browser->port(), test::waitBound(3s));
    platform::DevToolsTabWatch watch(
        [&](const std::string&) { return std::vector<std::uint16_t>{relay.port()}; },
        [&](const std::string&, const platform::BrowserTab& tab) {
            return tab.url.find(".blocked.localhost") == std::string::npos
                       ? std::nullopt
                       : std::optional(platform::TabRedirect{blockedPage(), [](const auto&) {}, nullptr});
        },
        platform::DevToolsTabWatch::Options{});
    watch.holdLoadsOf({"blocked.localhost"}, {}, [](const std::string&) { return true; });
    std::mutex endMutex;
    std::condition_variable endChanged;
    bool ended = false;
    std::thread asking([&] {
        std::unique_lock lock(endMutex);
        do
            watch.watch("Google Chrome");
        while (!endChanged.wait_for(lock, 1s, [&] { return ended; }));
    });
    EXPECT_TRUE(waitUntilLoadsAreHeld(*browser, site, [&](const std::string& tab) {
        return browser->waitForTabUrl(tab, blockedPage());
    })) << site.requested();
    {
        std::lock_guard lock(endMutex);
        ended = true;
    }
    endChanged.notify_all();
    asking.join();
}

TEST_F(ChromiumTabs, OnceTheBrowserStopsTellingThePassesReadItsTabsAgain)
{
    const auto session = startSession();
    // The browser is reached through a relay that can cut its long-lived channel.
    test::DevToolsRelay relay(browser->port());
    test::TempDir profile;
    test::writeFile(profile.path() / "DevToolsActivePort",
                    std::to_string(relay.port()) + "\n/devtools/browser/x\n");
    auto options = browser->options();
    options.profileFolders["Google Chrome"] = {profile.path()};
    options.endpointHolders = {::getpid()};
    auto executor = blocker(options);
    ASSERT_TRUE(pass(*executor));

    const auto first = browser->openTab(pageOn("one.blocked.localhost"));
    ASSERT_TRUE(browser->waitForTabUrl(first, blockedPage()));

    relay.cutBrowserChannels();
    const auto second = browser->openTab(pageOn("two.blocked.localhost"));
    EXPECT_TRUE(test::eventually(
        [&] {
            pass(*executor);
            return browser->tabUrl(second) == blockedPage();
        },
        60s));
    EXPECT_TRUE(test::eventually([&] { return blocks(session) == 2; })) << blocks(session);
}

} // namespace
