// The website blocker against two headless Chromium browsers with 20 tabs each: the cost of one check
// pass over both, the time from a tab opening a blocked host to it showing the blocked page after one
// forced pass, and that time as a person meets it, with the session runner's passes coming once a
// second: told of the tab by the browser as it opens, against reading the tabs on every pass (the
// fall-back) as the peer in the same run; and the blocked page's first contentful paint in a tab opened
// on a blocked host against one opened on the blocked page's own address, in interleaved rounds. The
// summary gives the medians, their ratios and the load.

#include "../tests/block/HeadlessChromium.h"
#include "BenchMain.h"
#include "BenchStats.h"
#include "block/BlockWebsiteExecutor.h"
#include "block/LocalFileServer.h"
#include "helperlink/HelperProcessState.h"

#include <benchmark/benchmark.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using namespace calmora;

constexpr int kTabsPerBrowser = 20;

// The blocked page puts the wall-clock time of its first contentful paint (milliseconds since the
// epoch) in its title.
constexpr const char* kBlockedPage = R"(<html><head><title>blocked</title><script>
new PerformanceObserver((list) => {
  for (const entry of list.getEntries())
    if (entry.name === 'first-contentful-paint')
      document.title = 'fcp:' + (performance.timeOrigin + entry.startTime);
}).observe({type: 'paint', buffered: true});
</script></head><body>blocked</body></html>)";

struct Browsers {
    Browsers()
    {
        std::filesystem::create_directories(pagesFolder.path());
        test::writeFile(pagesFolder.path() / "page.html", "<html><body>page</body></html>");
        test::writeFile(pagesFolder.path() / "blocked.html", kBlockedPage);
        if (pages.start())
            throw std::runtime_error("no page server");
        for (auto* browser : {&chrome, &edge}) {
            for (int tab = 0; tab < kTabsPerBrowser; ++tab)
                browser->openTab(page("site" + std::to_string(tab) + ".localhost"));
        }
        tabs = std::make_shared<platform::DevToolsBrowserTabs>(options(false));
        setBlockedPageUrl(blockedPage());
    }

    // Both browsers found from their profile folders; told of tab changes with `tabEvents`.
    platform::DevToolsBrowserTabs::Options options(bool tabEvents) const
    {
        platform::DevToolsBrowserTabs::Options options;
        options.scanProcesses = false;
        options.profileFolders["Google Chrome"] = {chrome.profile()};
        options.profileFolders["Microsoft Edge"] = {edge.profile()};
        options.tabEvents = tabEvents;
        return options;
    }

    std::string page(const std::string& host) const
    {
        return "http://" + host + ":" + std::to_string(pages.boundPort()) + "/html/page.html";
    }
    std::string blockedPage() const
    {
        return "http://127.0.0.1:" + std::to_string(pages.boundPort()) + "/html/blocked.html";
    }

    test::TempDir pagesFolder;
    LocalFileServer pages{0, pagesFolder.path()};
    test::HeadlessChromium chrome;
    test::HeadlessChromium edge;
    // Reads the tabs on every pass only.
    std::shared_ptr<platform::DevToolsBrowserTabs> tabs;
};

Browsers& browsers()
{
    static Browsers shared;
    return shared;
}

BlocklistPtr blocking(const std::string& host)
{
    auto blocklist = std::make_shared<Blocklist>("u", "list");
    blocklist->customWebsites = {host};
    return blocklist;
}

const std::vector<std::string> kBrowserNames = {"Google Chrome", "Microsoft Edge"};

// Nothing is blocked: the pass reads both browsers' tab lists and compares their front tabs.
void BM_CheckPassTwoBrowsers(benchmark::State& state)
{
    auto& setup = browsers();
    BlockWebsiteExecutor executor(blocking("nothing-open.localhost"), nullptr, setup.tabs,
                                  Configuration::RedirectMethod::localServer);
    for (auto _ : state)
        executor.runCheck(kBrowserNames);
}
BENCHMARK(BM_CheckPassTwoBrowsers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pass with the running browsers also looked for among all processes, as the helper does.
void BM_CheckPassTwoBrowsersWithProcessScan(benchmark::State& state)
{
    auto& setup = browsers();
    auto options = setup.options(false);
    options.scanProcesses = true;
    BlockWebsiteExecutor executor(blocking("nothing-open.localhost"), nullptr,
                                  std::make_shared<platform::DevToolsBrowserTabs>(options),
                                  Configuration::RedirectMethod::localServer);
    for (auto _ : state)
        executor.runCheck(kBrowserNames);
}
BENCHMARK(BM_CheckPassTwoBrowsersWithProcessScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new tab on a blocked host, one pass, until the browser lists the tab on the blocked page.
void BM_BlockedTabToBlockedPage(benchmark::State& state)
{
    auto& setup = browsers();
    BlockWebsiteExecutor executor(blocking("blocked.localhost"), nullptr, setup.tabs,
                                  Configuration::RedirectMethod::localServer);
    int round = 0;
    for (auto _ : state) {
        const auto id =
            setup.chrome.openTab(setup.page("n" + std::to_string(round++) + ".blocked.localhost"));
        executor.runCheck(kBrowserNames);
        if (!setup.chrome.waitForTabUrl(id, setup.blockedPage()))
            state.SkipWithError("the tab never showed the blocked page");
    }
}
BENCHMARK(BM_BlockedTabToBlockedPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The session runner's passes: one a second on a thread of its own, the first at once.
class OnePassASecond {
public:
    explicit OnePassASecond(BlockWebsiteExecutor& executor)
        : m_thread([this, &executor] {
              std::unique_lock lock(m_mutex);
              while (!m_stopping) {
                  executor.check(kBrowserNames);
                  m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; });
              }
          })
    {
    }
    ~OnePassASecond()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// Watches a browser over a DevTools connection of its own: when each tab appeared (with its first
// address: its navigation starts there) and when it committed an address, by the steady clock.
class TabTimes {
public:
    using Clock = std::chrono::steady_clock;

    explicit TabTimes(std::uint16_t port) : m_stream(m_context)
    {
        namespace asio = boost::asio;
        httplib::Client client("127.0.0.1", port);
        const auto version = client.Get("/json/version");
        if (!version)
            throw std::runtime_error("no /json/version");
        const auto advertised =
            nlohmann::json::parse(version->body).at("webSocketDebuggerUrl").get<std::string>();
        m_stream.next_layer().connect({asio::ip::make_address_v4("127.0.0.1"), port});
        m_stream.handshake("127.0.0.1:" + std::to_string(port),
                           advertised.substr(advertised.find("/devtools")));
        m_stream.write(asio::buffer(
            std::string(R"({"id":1,"method":"Target.setDiscoverTargets","params":{"discover":true}})")));
        m_thread = std::thread([this] { read(); });
    }
    ~TabTimes()
    {
        boost::system::error_code ignored;
        m_stream.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        m_thread.join();
    }

    // When the tab appeared, once it has.
    std::optional<Clock::time_point> appeared(const std::string& targetId)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_appeared.find(targetId);
        return found == m_appeared.end() ? std::nullopt : std::optional(found->second);
    }
    // When the tab committed `url`, once it has.
    std::optional<Clock::time_point> committed(const std::string& targetId, const std::string& url)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_committed.find(targetId + " " + url);
        return found == m_committed.end() ? std::nullopt : std::optional(found->second);
    }

private:
    void read()
    {
        try {
            for (;;) {
                boost::beast::flat_buffer buffer;
                m_stream.read(buffer);
                const auto now = Clock::now();
                const auto message =
                    nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
                const auto method =
                    message.is_object() ? message.value("method", std::string()) : std::string();
                if (method != "Target.targetCreated" && method != "Target.targetInfoChanged")
                    continue;
                const auto& info = message["params"]["targetInfo"];
                const auto id = info.value("targetId", std::string());
                std::lock_guard lock(m_mutex);
                m_appeared.try_emplace(id, now);
                // The address a tab reports changes as a navigation commits.
                if (method == "Target.targetInfoChanged")
                    m_committed.try_emplace(id + " " + info.value("url", std::string()), now);
            }
        } catch (const std::exception&) {
        }
    }

    boost::asio::io_context m_context;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> m_stream;
    std::mutex m_mutex;
    std::map<std::string, Clock::time_point> m_appeared;
    std::map<std::string, Clock::time_point> m_committed;
    std::thread m_thread;
};

// Medians in milliseconds by what was measured.
std::map<std::string, double> medians;

// The blocked page's first contentful paint in a new tab, from the moment the tab is asked for: opened
// on a blocked host (shown the blocked page while the session runs, passes once a second) and opened
// on the blocked page's address, one after the other in each round. The blocked page is a file, as the
// helper's own is: a held load is answered with it in place.
void BM_FirstPaintOfTheBlockedPage(benchmark::State& state)
{
    auto& setup = browsers();
    const auto blockedFile = "file://" + (setup.pagesFolder.path() / "blocked.html").string();
    setBlockedPageUrl(blockedFile);
    Configuration::update([](Configuration& configuration) {
        configuration.runningSession = std::make_shared<BlockSession>();
    });
    BlockWebsiteExecutor executor(blocking("blocked.localhost"), nullptr,
                                  std::make_shared<platform::DevToolsBrowserTabs>(setup.options(true)),
                                  Configuration::RedirectMethod::localServer);
    OnePassASecond passes(executor);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto epochMilliseconds = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Milliseconds from asking for the tab to the blocked page's first contentful paint; nothing when
    // the page never painted.
    const auto firstPaint = [&](const std::string& url) -> std::optional<double> {
        const double asked = epochMilliseconds();
        const auto id = setup.chrome.openTab(url);
        std::string title;
        const bool painted =
            test::eventually([&] { return (title = setup.chrome.tabTitle(id)).starts_with("fcp:"); },
                             std::chrono::seconds(10));
        setup.chrome.closeTab(id);
        if (!painted)
            return std::nullopt;
        return std::stod(title.substr(4)) - asked;
    };
    std::vector<double> onBlockedHost;
    std::vector<double> direct;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const auto blocked = firstPaint(setup.page("p" + std::to_string(round) + ".blocked.localhost"));
        const auto own = firstPaint(blockedFile + "?direct=" + std::to_string(round));
        if (!blocked || !own) {
            state.SkipWithError("the blocked page never painted");
            break;
        }
        onBlockedHost.push_back(*blocked);
        direct.push_back(*own);
        state.SetIterationTime(*blocked / 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 379 % 1000));
    }
    setBlockedPageUrl(setup.blockedPage());
    medians["paint blocked host"] = bench::median(onBlockedHost);
    medians["paint direct"] = bench::median(direct);
    state.counters["median_ms"] = bench::median(onBlockedHost);
    state.counters["direct_median_ms"] = bench::median(direct);
}
BENCHMARK(BM_FirstPaintOfTheBlockedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::int64_t blocksCounted()
{
    std::int64_t count = 0;
    Configuration::update([&](Configuration& configuration) {
        if (configuration.runningSession)
            count = configuration.runningSession->numTimesBlockWebsite;
    });
    return count;
}

// Tabs opened on a blocked host one after the other while passes come once a second. Measured from the
// browser announcing the tab (its navigation starts there), as a connection of the benchmark's own hears
// it: until the blocker counts the block (it sends the tab off at that moment), and until the browser
// commits the blocked page (the time reported).
void measureOpenedTabs(benchmark::State& state, bool tabEvents, const std::string& label)
{
    auto& setup = browsers();
    Configuration::update([](Configuration& configuration) {
        configuration.runningSession = std::make_shared<BlockSession>();
    });
    BlockWebsiteExecutor executor(blocking("blocked.localhost"), nullptr,
                                  std::make_shared<platform::DevToolsBrowserTabs>(setup.options(tabEvents)),
                                  Configuration::RedirectMethod::localServer);
    OnePassASecond passes(executor);
    // The first passes have found the browsers (and, with events, connected to them).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    TabTimes observed(setup.chrome.port());
    std::vector<double> shown;
    std::vector<double> sent;
    int round = 0;
    for (auto _ : state) {
        const auto before = blocksCounted();
        const auto id =
            setup.chrome.openTab(setup.page(label + std::to_string(round++) + ".blocked.localhost"));
        std::optional<std::chrono::steady_clock::time_point> counted;
        std::optional<std::chrono::steady_clock::time_point> committed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(committed = observed.committed(id, setup.blockedPage())) &&
               std::chrono::steady_clock::now() < deadline) {
            if (!counted && blocksCounted() != before)
                counted = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto appeared = observed.appeared(id);
        if (!committed || !appeared) {
            state.SkipWithError("the tab never showed the blocked page");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*committed - *appeared).count());
        shown.push_back(milliseconds(*committed - *appeared));
        sent.push_back(milliseconds(counted.value_or(*committed) - *appeared));
        // Apart by varying pauses, so that the tabs open at every point of the passes' second.
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 379 % 1000));
    }
    medians[label + " shown"] = bench::median(shown);
    medians[label + " sent"] = bench::median(sent);
    state.counters["median_ms"] = bench::median(shown);
    state.counters["worst_ms"] = shown.empty() ? 0 : *std::max_element(shown.begin(), shown.end());
    state.counters["median_sent_ms"] = bench::median(sent);
}

// The floor the browser sets at this load: tabs opened on the blocked page itself, from announced to
// committed.
void BM_BlockedPageOpenedDirectly(benchmark::State& state)
{
    auto& setup = browsers();
    TabTimes observed(setup.chrome.port());
    std::vector<double> shown;
    int round = 0;
    for (auto _ : state) {
        const auto page = setup.blockedPage() + "?direct=" + std::to_string(round++);
        const auto id = setup.chrome.openTab(page);
        std::optional<std::chrono::steady_clock::time_point> committed;
        if (!test::eventually([&] { return (committed = observed.committed(id, page)).has_value(); },
                              std::chrono::seconds(10))) {
            state.SkipWithError("the tab never showed the blocked page");
            break;
        }
        const auto appeared = observed.appeared(id).value_or(*committed);
        state.SetIterationTime(std::chrono::duration<double>(*committed - appeared).count());
        shown.push_back(milliseconds(*committed - appeared));
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 379 % 1000));
    }
    medians["direct shown"] = bench::median(shown);
    state.counters["median_ms"] = bench::median(shown);
}
BENCHMARK(BM_BlockedPageOpenedDirectly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenedBlockedTabWithTabEvents(benchmark::State& state)
{
    measureOpenedTabs(state, true, "events");
}
BENCHMARK(BM_OpenedBlockedTabWithTabEvents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenedBlockedTabReadOnPasses(benchmark::State& state)
{
    measureOpenedTabs(state, false, "passes");
}
BENCHMARK(BM_OpenedBlockedTabReadOnPasses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    if (!calmora::bench::runBenchmarks(argc, argv))
        return 1;
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    if (medians.contains("events shown") && medians.contains("passes shown")) {
        const auto ratio = [](double peer, double own) {
            return peer / std::max(own, 0.001);
        };
        std::printf("\nA tab opened on a blocked host, from its navigation starting, median of 20 (ms):\n");
        std::printf("  %-28s %12s %14s\n", "", "sent off", "blocked page");
        std::printf("  %-28s %12.1f %14.1f   (goal: blocked page at most 300 ms)\n", "told by the browser",
                    medians["events sent"], medians["events shown"]);
        std::printf("  %-28s %12.1f %14.1f\n", "read on the passes (peer)", medians["passes sent"],
                    medians["passes shown"]);
        std::printf("  %-28s %12.1f %14.1f\n", "ratio peer / told",
                    ratio(medians["passes sent"], medians["events sent"]),
                    ratio(medians["passes shown"], medians["events shown"]));
        if (medians.contains("direct shown"))
            std::printf("  %-28s %12s %14.1f\n", "blocked page opened directly", "", medians["direct shown"]);
    }
    if (medians.contains("paint blocked host") && medians.contains("paint direct")) {
        std::printf(
            "\nThe blocked page's first contentful paint from a new tab asked for, median of 20 (ms):\n");
        std::printf("  %-36s %10.1f\n", "tab opened on a blocked host", medians["paint blocked host"]);
        std::printf("  %-36s %10.1f\n", "tab opened on the blocked page", medians["paint direct"]);
        std::printf("  %-36s %10.2f   (goal: at most 1.3)\n", "ratio",
                    medians["paint blocked host"] / std::max(medians["paint direct"], 0.001));
    }
    std::printf("load average %.2f %.2f %.2f on %u processors\n", load[0], load[1], load[2],
                std::thread::hardware_concurrency());
    return 0;
}
