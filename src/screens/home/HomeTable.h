#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace calmora {

// The rows of the home page: a header, the statistics, a second header, then one row per coming
// schedule, or one row saying there is none.
struct HomeTableRow {
    std::string_view identifier; // the cell identifier ("HeaderCell", "StatCell", ...)
    int height;
    std::optional<std::size_t> scheduleIndex; // the schedule a "ScheduleCell" shows
};

std::vector<HomeTableRow> homeTableRows(std::size_t scheduleCount);

} // namespace calmora
