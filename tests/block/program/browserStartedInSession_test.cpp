// A focus browser started during a session, as the README says to start it (a profile folder of its
// own, a debugging port of its choice), with a window on a desktop with a window manager: an address
// of a blocked site typed half a second after the window shows is held, the site hears nothing, and
// the tab shows the blocked page.

#include "BrowserSessionOnDesktop.h"
#include "platform/DevToolsBrowserTabs.h"
#include "platform/DevToolsRequests.h"
#include "support/IdleProcesses.h"
#include "support/StandInBrowser.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <pwd.h>
#include <thread>
#include <unistd.h>

using namespace calmora;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path kShippedPages =
    std::filesystem::path(CALMORA_TEST_SOURCE_DIR) / "../../../resources";

// A site that notes every request it hears.
class ListeningSite {
public:
    ListeningSite()
    {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_heard += request.get_header_value("Host") + request.path + " ";
            response.set_content("<html><head><title>site</title></head><body>site</body></html>",
                                 "text/html");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~ListeningSite()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string page(const std::string& host) const
    {
        return "http://" + host + ":" + std::to_string(m_port) + "/article";
    }
    std::string heard() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_heard;
};

// Chromium with a window, as a person starts the focus browser; it and every process it started are
// ended with it.
class WindowedChromium {
public:
    explicit WindowedChromium(const std::filesystem::path& profile)
        : m_pid(test::spawnChromium({"chromium", "--user-data-dir=" + profile.string(),
                                     "--remote-debugging-port=0",
                                     // Tests may run as root, where Chromium needs this.
                                     "--no-sandbox"}))
    {
    }
    ~WindowedChromium()
    {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    WindowedChromium(const WindowedChromium&) = delete;
    WindowedChromium& operator=(const WindowedChromium&) = delete;
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// The browser's page targets, most recently active first; none while it does not answer.
nlohmann::json pages(std::uint16_t port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5s);
    client.set_read_timeout(5s);
    const auto reply = client.Get("/json/list");
    auto pages = nlohmann::json::array();
    if (!reply || reply->status != 200)
        return pages;
    for (const auto& target : nlohmann::json::parse(reply->body, nullptr, false)) {
        if (target.is_object() && target.value("type", std::string()) == "page")
            pages.push_back(target);
    }
    return pages;
}

class BrowserStartedInSessionTest : public test::BrowserSessionOnDesktopTest {
protected:
    // Starts a session, then the focus browser, and types an address of the blocked host into it half a
    // second after its window shows: the address is held.
    void expectAnAddressTypedJustAfterTheWindowShowsHeld();
};

void BrowserStartedInSessionTest::expectAnAddressTypedJustAfterTheWindowShowsHeld()
{
    const auto html = home.baseFolder() / "html";
    std::filesystem::create_directories(html);
    for (const char* name : {"blocked.html", "background.png"})
        std::filesystem::copy_file(kShippedPages / name, html / name);
    auto server = std::make_shared<LocalFileServer>(0, html);
    ASSERT_EQ(server->start(), std::nullopt);

    BlockExecutorContainer runner(environmentServing(server));

    ListeningSite site;
    runner.acceptSession(sessionBlockingTheHost());
    runner.runPass(); // starts the session
    runner.runPass(); // its first tick: no browser runs

    // The passes come a second apart, wherever the window's showing falls between them: here the pass
    // after it comes once the address is typed.
    test::TempDir profile;
    WindowedChromium browser(profile.path());
    ASSERT_GT(browser.pid(), 0);
    ASSERT_TRUE(test::eventually([&] {
        const Window window = test::clientWindowOf(display, browser.pid());
        return window != 0 && isViewable(window);
    }));
    const auto shown = std::chrono::steady_clock::now();
    std::optional<std::uint16_t> port;
    nlohmann::json front;
    ASSERT_TRUE(test::eventually([&] {
        port = platform::DevToolsBrowserTabs::activePortInProfile(profile.path());
        if (port) {
            const auto list = pages(*port);
            front = list.empty() ? nlohmann::json() : list.front();
        }
        return front.is_object();
    }));
    const auto tab = front.value("id", std::string());
    // The person types the address half a second after the window shows.
    std::this_thread::sleep_until(shown + 500ms);
    const auto typedAt = std::chrono::steady_clock::now() - shown;
    platform::devtools::sendTabCommand(*port, "/devtools/page/" + tab, "Page.navigate",
                                       {{"url", site.page("news." + blockedHost)}}, 10s);

    const auto title = [&] {
        for (const auto& page : pages(*port)) {
            if (page.value("id", std::string()) == tab)
                return page.value("title", std::string());
        }
        return std::string();
    };
    EXPECT_TRUE(test::eventually([&] {
        runner.runPass();
        const auto shows = title();
        return shows == "Blocked during your focus session" || shows == "专注时段中已屏蔽";
    })) << title()
        << "\n"
        << test::readFile(*HelperLog::logFilePath());
    EXPECT_EQ(site.heard(), "") << "typed "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(typedAt).count()
                                << " ms after the window showed";

    EXPECT_EQ(runner.stopCurrentSession(), SessionRunnerControl::ExecutorState::running);
    runner.runPass();
}

TEST_F(BrowserStartedInSessionTest, AnAddressTypedJustAfterItsWindowShowsIsHeld)
{
    expectAnAddressTypedJustAfterTheWindowShowsHeld();
}

// Beside a process taken for a browser whose port file waits for good (a FIFO nobody writes), and while
// the browser's program file is opened a hundred times a second without being run and another account
// keeps 5,000 idle processes, the browser that starts is reached as before: the odd one is skipped, the
// openings cost a few looks a second, which read only the processes made since the last.
TEST_F(BrowserStartedInSessionTest, ItIsHeldBesideAnOddBrowserAndWhileItsProgramIsOpenedOverAndOver)
{
    ASSERT_EQ(::geteuid(), 0u) << "keeps processes of another account";
    // Not nobody's: the watch of another test may run as nobody meanwhile.
    const passwd* daemon = ::getpwnam("daemon");
    ASSERT_NE(daemon, nullptr);
    const test::IdleProcesses idle(5000, daemon->pw_uid, daemon->pw_gid);
    ASSERT_TRUE(idle.ready());
    test::OddProfileFolder oddProfile(test::OddProfileFolder::Kind::fifo);
    test::StandInBrowser oddBrowser(
        {"--remote-debugging-port=0", "--user-data-dir=" + oddProfile.path().string()});
    // Debian's Chromium, which the chromium command starts.
    test::FileOpeningFlood flood("/usr/lib/chromium/chromium", 100);
    expectAnAddressTypedJustAfterTheWindowShowsHeld();
}

} // namespace
