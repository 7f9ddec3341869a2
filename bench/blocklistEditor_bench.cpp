// The blocklist editor with 500 installed applications: how long until its Apps tab is ready (the page
// pushed, the catalogue scanned and the store read off the interface thread, the outline filled and drawn),
// and what its parts cost: the catalogue scan alone, and opening the largest category (its icons are looked
// up only for the rows that show). The Apps tab must be ready in under 200 ms.

#include "PageHost.h"
#include "blocklists/AppListQuery.h"
#include "blocklists/BlocklistManager.h"
#include "records/BtConfig.h"
#include "records/User.h"
#include "screens/blocklists/BlocklistPages.h"
#include "screens/blocklists/EditListOutline.h"
#include "screens/blocklists/EditListViewController.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace calmora;
namespace fs = std::filesystem;

constexpr int kApplications = 500;
constexpr double kReadyLimitMs = 200;

// Category lists of desktop entries, spread the way a full desktop spreads them: a long tail of one big
// category ("Other", entries that name nothing known).
const char* const kCategories[] = {"Game;ArcadeGame;",
                                   "Office;WordProcessor;",
                                   "Network;Chat;",
                                   "AudioVideo;Video;",
                                   "Development;IDE;",
                                   "Graphics;2DGraphics;",
                                   "Utility;",
                                   "System;",
                                   "Education;",
                                   "Network;WebBrowser;",
                                   "AudioVideo;Audio;Music;",
                                   "Network;Feed;",
                                   "",
                                   ""};

struct Desktop {
    Desktop()
    {
        const fs::path applications = home.dataHome() / "applications";
        for (int i = 0; i < kApplications; ++i) {
            const char* categories = kCategories[i % std::size(kCategories)];
            test::writeFile(applications / ("app" + std::to_string(i) + ".desktop"),
                            "[Desktop Entry]\nType=Application\nName=Application " + std::to_string(i) +
                                "\nGenericName=A program of the benchmark\nComment=Does what programs do\n"
                                "Exec=/bin/sh %U\nIcon=app-icon-" +
                                std::to_string(i) + "\nTerminal=false\nCategories=" + categories +
                                "\nKeywords=one;two;three;\nStartupNotify=true\n");
        }
        const fs::path base = BtConfig::appSupportDirectory();
        fs::create_directories(base);
        for (const char* file : {"blocklists.json", "websites.json"})
            fs::copy_file(fs::path(CALMORA_RESOURCES_SOURCE_DIR) / file, base / file,
                          fs::copy_options::overwrite_existing);
        auto user = std::make_shared<User>("bench");
        user->setToken(std::make_shared<const Auth0Token>("bench-token"));
        User::setCurrent(user);
    }

    test::TempHome home;
    test::TempDir noSystemApplications;
    test::ScopedEnv dataDirs{"XDG_DATA_DIRS", noSystemApplications.str()};
};

Desktop& desktop()
{
    static Desktop shared;
    return shared;
}

using bench::waitUntil;

struct Host : bench::PageHost {
    Host() : PageHost(addBlocklistPages) {}
    // Pushes the editor for the blocklist and waits until its Apps tab has been drawn.
    EditListViewController* openEditor(const QString& name)
    {
        container.pushController(QStringLiteral("EditList"), name);
        auto* editor = qobject_cast<EditListViewController*>(container.topViewController());
        waitUntil([&] { return editor->isLoaded(); });
        editor->outlineView->viewport()->repaint();
        return editor;
    }
};

void BM_CatalogueScan(benchmark::State& state)
{
    desktop();
    for (auto _ : state)
        benchmark::DoNotOptimize(AppListQuery::shared(true));
    std::size_t applications = 0;
    for (const auto& category : AppListQuery::shared()->categories)
        applications += category->apps.size();
    state.counters["applications"] = static_cast<double>(applications);
}
BENCHMARK(BM_CatalogueScan)->Unit(benchmark::kMillisecond);

void BM_AppsTabReady(benchmark::State& state)
{
    desktop();
    Host host;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        host.openEditor(QStringLiteral("Social Media"));
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        state.PauseTiming();
        host.container.pop();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["median_over_limit"] = times[times.size() / 2] / kReadyLimitMs;
}
BENCHMARK(BM_AppsTabReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// What of it the interface thread does: the rows and their widgets built again and drawn (a switch to the
// Websites tab and back).
void BM_AppsTabRebuild(benchmark::State& state)
{
    desktop();
    Host host;
    EditListViewController* editor = host.openEditor(QStringLiteral("Social Media"));
    for (auto _ : state) {
        editor->tabWebsitesClicked();
        editor->tabAppsClicked();
        editor->outlineView->viewport()->repaint();
    }
}
BENCHMARK(BM_AppsTabRebuild)->Unit(benchmark::kMillisecond);

void BM_OpenLargestCategory(benchmark::State& state)
{
    desktop();
    Host host;
    EditListViewController* editor = host.openEditor(QStringLiteral("Social Media"));
    auto* model = editor->outlineModel();
    int largest = 0;
    for (int i = 0; i < static_cast<int>(editor->categories.size()); ++i) {
        if (editor->categories[static_cast<std::size_t>(i)]->apps.size() >
            editor->categories[static_cast<std::size_t>(largest)]->apps.size())
            largest = i;
    }
    for (auto _ : state) {
        editor->outlineView->expand(model->categoryIndex(largest));
        editor->outlineView->viewport()->repaint();
        state.PauseTiming();
        editor->outlineView->collapse(model->categoryIndex(largest));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] =
        static_cast<double>(editor->categories[static_cast<std::size_t>(largest)]->apps.size());
}
BENCHMARK(BM_OpenLargestCategory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    desktop(); // the temporary home before the application reads its environment
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
