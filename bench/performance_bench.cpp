// The daily performance page and the share card with a year of history (the sample account: one to three
// sessions a day in runs of 1 to 12 days): how long until the page's rows are ready (the page pushed, the
// history read off the interface thread, the rows on screen made and drawn), what reading the history
// alone costs, and how long the card takes to render to PNG. The rows must be ready in under 30 ms, the
// card in under 50 ms.

#include "PageHost.h"
#include "SampleAccount.h"
#include "platform/LocalCalendar.h"
#include "records/User.h"
#include "screens/performance/DailyPerformanceViewController.h"
#include "screens/performance/PerformancePages.h"
#include "screens/performance/ShareViewController.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace calmora;

constexpr double kRowsReadyLimitMs = 30;
constexpr double kCardLimitMs = 50;

struct Account {
    Account()
    {
        sample::SampleAccountOptions options;
        options.now = platform::startOfLocalDay(platform::systemClock().now()) + std::chrono::hours(23);
        options.withSchedules = false;
        sample::fillSampleAccount(options);
    }
    test::TempHome home;
};

Account& account()
{
    static Account shared;
    return shared;
}

using bench::waitUntil;

struct Host : bench::PageHost {
    Host() : PageHost(addPerformancePages) {}
};

void addTimes(benchmark::State& state, std::vector<double> times, double limit)
{
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["median_over_limit"] = times[times.size() / 2] / limit;
}

void BM_DailyRowsReady(benchmark::State& state)
{
    account();
    Host host;
    std::vector<double> times;
    std::size_t days = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        host.container.pushController(QStringLiteral("DailyPerformance"));
        auto* page = qobject_cast<DailyPerformanceViewController*>(host.container.topViewController());
        waitUntil([&] { return page->isLoaded(); });
        page->tableView->viewport()->repaint();
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        days = page->items.size();
        state.PauseTiming();
        host.container.pop();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    addTimes(state, times, kRowsReadyLimitMs);
    state.counters["days"] = static_cast<double>(days);
}
BENCHMARK(BM_DailyRowsReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The history read alone, as the page does it off the interface thread.
void BM_LoadDailyPerformance(benchmark::State& state)
{
    account();
    const auto userId = User::current()->userId();
    for (auto _ : state)
        benchmark::DoNotOptimize(loadDailyPerformance(userId, platform::systemClock().now()));
}
BENCHMARK(BM_LoadDailyPerformance)->Unit(benchmark::kMillisecond);

void BM_RenderCard(benchmark::State& state)
{
    account();
    Host host;
    host.container.pushController(QStringLiteral("Share"));
    auto* page = qobject_cast<ShareViewController*>(host.container.topViewController());
    waitUntil([&] { return page->isLoaded(); });
    std::vector<double> times;
    std::size_t bytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto png = page->renderCard();
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        bytes = png ? png->size() : 0;
    }
    addTimes(state, times, kCardLimitMs);
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    account(); // the temporary home before the application reads its environment
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
