// Focus statistics over histories of growing size: the week, a 365-day view and the streaks, each at
// every size given (--years=1,2,5,10, --sessions-per-year=1300). Prints how each cost grows from the
// smallest history to the largest, and its ratio against the limit it must stay under.

#include "BenchHistory.h"
#include "BenchReporter.h"
#include "BenchSizes.h"

#include "platform/DateFormats.h"
#include "records/SessionHistory.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

using namespace calmora;
using namespace std::chrono;
using platform::TimePoint;

// Writes one synthetic history per requested length, times three statistics queries over each, and
// prints the results beside fixed limits. main takes out its size arguments first, then fills the
// users map, which the benchmark functions look up by their year argument, so the histories must
// exist before the runs start. The registered names tie the parts together: they key both the
// reporter's results and kLimits.
struct Limit {
    const char* name;
    double milliseconds;
};
const std::map<std::string, Limit> kLimits{
    {"week", {"week", 1.0}}, {"year", {"365 days", 20.0}}, {"streaks", {"streaks", 30.0}}};

// One instant serves both writing and querying, so the newest sessions lie just before the moment
// asked about, however long the setup takes.
const TimePoint kNow = floor<seconds>(system_clock::now());

std::string makeHistory(const std::filesystem::path& base, int years, int perYear)
{
    const std::string userId = "bench" + std::to_string(years);
    bench::makeHistory(base, userId, years, perYear, kNow);
    return userId;
}

std::map<int, std::string> users;

void weekView(benchmark::State& state)
{
    // Opened ahead of the loop, which keeps the cost of opening out of the measured time.
    SessionHistory history(users.at(static_cast<int>(state.range(0))), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(history.weeklyStats(kNow));
}

void yearView(benchmark::State& state)
{
    SessionHistory history(users.at(static_cast<int>(state.range(0))), true);
    // 364 days back plus today gives the 365 days of the view.
    for (auto _ : state)
        benchmark::DoNotOptimize(history.dailyStats(kNow - hours(24 * 364), kNow));
}

void streakView(benchmark::State& state)
{
    SessionHistory history(users.at(static_cast<int>(state.range(0))), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(history.currentAndLongestStreak(kNow));
}

} // namespace

int main(int argc, char** argv)
{
    const auto sizes = bench::takeHistorySizes(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Home and time zone are set before the histories are written and last until main returns, so
    // writing and querying share them.
    test::TempHome home;
    test::ScopedTimeZone zone("Europe/Berlin"); // one with daylight-saving changes
    for (const int years : sizes.years)
        users[years] = makeHistory(home.baseFolder(), years, sizes.sessionsPerYear);
    using View = void (*)(benchmark::State&);
    const std::pair<const char*, View> views[] = {
        {"week", weekView}, {"year", yearView}, {"streaks", streakView}};
    for (const auto& [name, function] : views) {
        // The reporter keeps times in this unit, and the summary divides them by limits in
        // milliseconds.
        auto* registered = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
        for (const int years : sizes.years)
            registered->Arg(years);
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-9s %7s %10s %10s %14s\n", "", "years", "ms", "limit ms", "ratio to limit");
    for (const auto& [name, bySize] : reporter.milliseconds) {
        // Throws for a name without an entry, so a new view needs a limit too.
        const Limit& limit = kLimits.at(name);
        for (const auto& [years, ms] : bySize)
            std::printf("%-9s %7d %10.3f %10.1f %14.3f\n", limit.name, years, ms, limit.milliseconds,
                        ms / limit.milliseconds);
        // One size alone shows no growth. The map is ordered by years, so 0.2 ms at 1 year and 0.5
        // ms at 10 print 2.50x for 10.0x the history.
        if (bySize.size() > 1) {
            const auto& [firstYears, firstMs] = *bySize.begin();
            const auto& [lastYears, lastMs] = *bySize.rbegin();
            std::printf("%-9s growth from %d to %d years: %.2fx for %.1fx the history\n", limit.name,
                        firstYears, lastYears, lastMs / firstMs, static_cast<double>(lastYears) / firstYears);
        }
    }
    benchmark::Shutdown();
    return 0;
}
