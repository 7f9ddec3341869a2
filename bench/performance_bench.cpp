// The daily performance page and the share card with a year of history (the sample account: one to three
// sessions a day in runs of 1 to 12 days): how long until the page's rows are ready (the page pushed, the
// history read off the interface thread, the rows on screen made and drawn), what reading the history
// alone costs, and how long the card takes to render to PNG. The rows must be ready in under 30 ms, the
// card in under 50 ms. Then the rows over longer histories (--years=1,10 by default, several sessions a day,
// as the history benchmark writes them), side by side: the page shows a year of days whatever the size of
// the history, so their time must not grow with it.

#include "BenchHistory.h"
#include "BenchReporter.h"
#include "BenchSizes.h"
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
#include <cstdio>
#include <functional>
#include <map>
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

// The signed-in user's daily performance page, pushed until its rows are on screen, again and again.
void dailyRows(benchmark::State& state)
{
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

void BM_DailyRowsReady(benchmark::State& state)
{
    account();
    dailyRows(state);
}
BENCHMARK(BM_DailyRowsReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The user whose history is `years` long.
std::map<int, std::string> historyUsers;

void dailyRowsOverYears(benchmark::State& state)
{
    const auto sampleUser = User::current();
    User::setCurrent(std::make_shared<User>(historyUsers.at(static_cast<int>(state.range(0)))));
    dailyRows(state);
    User::setCurrent(sampleUser);
}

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
    auto sizes = bench::takeHistorySizes(argc, argv);
    if (sizes.years == bench::HistorySizes{}.years)
        sizes.years = {1, 10};
    account(); // the temporary home before the application reads its environment
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto now = platform::systemClock().now();
    auto* overYears = benchmark::RegisterBenchmark("daily rows over years", dailyRowsOverYears);
    overYears->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
    for (const int years : sizes.years) {
        historyUsers[years] = "bench-performance-" + std::to_string(years);
        bench::makeHistory(account().home.baseFolder(), historyUsers[years], years, sizes.sessionsPerYear,
                           now);
        overYears->Arg(years);
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& byYears = reporter.milliseconds["daily rows over years"];
    if (!byYears.empty()) {
        const double first = byYears.begin()->second;
        std::printf("\n%-12s %7s %10s %10s %16s\n", "", "years", "ms", "limit ms", "ratio to shortest");
        for (const auto& [years, ms] : byYears)
            std::printf("%-12s %7d %10.3f %10.1f %16.2f\n", "daily rows", years, ms, kRowsReadyLimitMs,
                        ms / std::max(first, 0.001));
    }
    benchmark::Shutdown();
    return 0;
}
