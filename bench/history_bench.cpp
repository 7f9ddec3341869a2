// Focus statistics over histories of growing size: the week, a 365-day view and the streaks, each at
// every size given (--years=1,2,5,10, --sessions-per-year=1300). Prints how each cost grows from the
// smallest history to the largest, and its ratio against the limit it must stay under.

#include "BenchSizes.h"

#include "platform/DateFormats.h"
#include "records/SessionHistory.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

using namespace calmora;
using namespace std::chrono;
using platform::TimePoint;

struct Limit {
    const char* name;
    double milliseconds;
};
const std::map<std::string, Limit> kLimits{
    {"week", {"week", 1.0}}, {"year", {"365 days", 20.0}}, {"streaks", {"streaks", 30.0}}};

const TimePoint kNow = floor<seconds>(system_clock::now());

// A history of `years` years ending now: about `perYear` sessions a year, several a day, with a day
// off now and then so that there are many runs.
std::string makeHistory(const std::filesystem::path& base, int years, int perYear)
{
    const std::string userId = "bench" + std::to_string(years);
    std::filesystem::create_directories(base / "users" / userId);
    SessionHistory history(userId, false);
    SQLite::Transaction transaction(*history.db());
    const auto total = static_cast<long>(years) * perYear;
    const auto spacing = duration_cast<seconds>(hours(24 * 365) * years) / total;
    for (long i = 0; i < total; ++i) {
        const TimePoint start = kNow - spacing * (i + 1);
        if ((i / 4) % 11 == 5)
            continue; // a day without sessions now and then
        SessionHistoryItem item;
        item.sessionId = "s" + std::to_string(i);
        item.mode = "Work";
        item.startTime = item.actualStartTime = start;
        item.endTime = item.actualEndTime = start + minutes(25) + milliseconds(i % 1000);
        item.numTimesBlockingApp = i % 3;
        item.synced = true;
        history.insert(item);
    }
    transaction.commit();
    return userId;
}

std::map<int, std::string> users;

void weekView(benchmark::State& state)
{
    SessionHistory history(users.at(static_cast<int>(state.range(0))), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(history.weeklyStats(kNow));
}

void yearView(benchmark::State& state)
{
    SessionHistory history(users.at(static_cast<int>(state.range(0))), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(history.dailyStats(kNow - hours(24 * 364), kNow));
}

void streakView(benchmark::State& state)
{
    SessionHistory history(users.at(static_cast<int>(state.range(0))), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(history.currentAndLongestStreak(kNow));
}

// Keeps each run's time per iteration, in milliseconds, by benchmark and size.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.run_name.function_name;
            const int years = std::stoi(run.run_name.args);
            milliseconds[name][years] = run.GetAdjustedRealTime(); // all in ms
        }
    }
    std::map<std::string, std::map<int, double>> milliseconds;
};

} // namespace

int main(int argc, char** argv)
{
    const auto sizes = bench::takeHistorySizes(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    test::TempHome home;
    test::ScopedTimeZone zone("Europe/Berlin"); // one with daylight-saving changes
    for (const int years : sizes.years)
        users[years] = makeHistory(home.baseFolder(), years, sizes.sessionsPerYear);
    using View = void (*)(benchmark::State&);
    const std::pair<const char*, View> views[] = {
        {"week", weekView}, {"year", yearView}, {"streaks", streakView}};
    for (const auto& [name, function] : views) {
        auto* registered = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
        for (const int years : sizes.years)
            registered->Arg(years);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-9s %7s %10s %10s %14s\n", "", "years", "ms", "limit ms", "ratio to limit");
    for (const auto& [name, bySize] : reporter.milliseconds) {
        const Limit& limit = kLimits.at(name);
        for (const auto& [years, ms] : bySize)
            std::printf("%-9s %7d %10.3f %10.1f %14.3f\n", limit.name, years, ms, limit.milliseconds,
                        ms / limit.milliseconds);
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
