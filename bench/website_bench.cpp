// The website blocker against two headless Chromium browsers with 20 tabs each: the cost of one check
// pass over both, and the time from a tab opening a blocked host to it showing the blocked page (the
// session runner adds up to one second on top: it hands the browsers over once a second).

#include "../tests/block/HeadlessChromium.h"
#include "block/BlockWebsiteExecutor.h"
#include "block/LocalFileServer.h"
#include "helperlink/HelperProcessState.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace calmora;

constexpr int kTabsPerBrowser = 20;

struct Browsers {
    Browsers()
    {
        std::filesystem::create_directories(pagesFolder.path());
        test::writeFile(pagesFolder.path() / "page.html", "<html><body>page</body></html>");
        test::writeFile(pagesFolder.path() / "blocked.html", "<html><body>blocked</body></html>");
        if (pages.start())
            throw std::runtime_error("no page server");
        for (auto* browser : {&chrome, &edge}) {
            for (int tab = 0; tab < kTabsPerBrowser; ++tab)
                browser->openTab(page("site" + std::to_string(tab) + ".localhost"));
        }
        platform::DevToolsBrowserTabs::Options options;
        options.scanProcesses = false;
        options.profileFolders["Google Chrome"] = {chrome.profile()};
        options.profileFolders["Microsoft Edge"] = {edge.profile()};
        tabs = std::make_shared<platform::DevToolsBrowserTabs>(options);
        setBlockedPageUrl(blockedPage());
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
    platform::DevToolsBrowserTabs::Options options;
    options.profileFolders["Google Chrome"] = {setup.chrome.profile()};
    options.profileFolders["Microsoft Edge"] = {setup.edge.profile()};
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

} // namespace

BENCHMARK_MAIN();
