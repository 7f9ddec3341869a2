#pragma once

// The history sizes a benchmark runs at, taken from its own arguments before Google Benchmark reads
// the rest: --years=1,2,5,10 (default) and --sessions-per-year=1300 (about 13,000 sessions in 10 years).

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace calmora::bench {

struct HistorySizes {
    std::vector<int> years{1, 2, 5, 10};
    int sessionsPerYear = 1300;
};

// Removes the two arguments from argv (so that the benchmark library does not refuse them).
inline HistorySizes takeHistorySizes(int& argc, char** argv)
{
    HistorySizes sizes;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--years=")) {
            sizes.years.clear();
            std::istringstream list{std::string(argument.substr(8))};
            for (std::string item; std::getline(list, item, ',');)
                if (const int years = std::atoi(item.c_str()); years > 0)
                    sizes.years.push_back(years);
        } else if (argument.starts_with("--sessions-per-year=")) {
            sizes.sessionsPerYear = std::max(1, std::atoi(argv[i] + 20));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (sizes.years.empty())
        sizes.years = {1, 10};
    return sizes;
}

} // namespace calmora::bench
