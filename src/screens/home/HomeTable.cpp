/*
 * Derives the home page's rows from the schedule count alone: 0 schedules give four rows, 3 give
 * six, since the empty row gives way to schedule rows.
 */
#include "screens/home/HomeTable.h"

namespace calmora {

std::vector<HomeTableRow> homeTableRows(std::size_t scheduleCount)
{
    std::vector<HomeTableRow> rows{
        {"HeaderCell", 69, std::nullopt}, {"StatCell", 260, std::nullopt}, {"Header2Cell", 84, std::nullopt}};
    if (scheduleCount == 0)
        rows.push_back({"EmptyScheduleCell", 136, std::nullopt});
    for (std::size_t index = 0; index < scheduleCount; ++index)
        rows.push_back({"ScheduleCell", 74, index});
    return rows;
}

} // namespace calmora
