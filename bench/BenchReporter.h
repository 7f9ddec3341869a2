#pragma once

// The console report of Google Benchmark, also keeping each run's time per iteration in milliseconds by
// benchmark name and argument (0 for a run without one), for the summary a benchmark prints at its end.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace calmora::bench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const int size = run.run_name.args.empty() ? 0 : std::stoi(run.run_name.args);
            milliseconds[run.run_name.function_name][size] = run.GetAdjustedRealTime(); // all in ms
        }
    }
    std::map<std::string, std::map<int, double>> milliseconds;
};

} // namespace calmora::bench
