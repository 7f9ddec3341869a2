#include "records/StatStreak.h"

#include "platform/LocalCalendar.h"

#include <chrono>

namespace calmora {

namespace {

std::chrono::sys_days localCalendarDay(platform::TimePoint time)
{
    const auto local = platform::toLocalDateTime(time);
    return std::chrono::sys_days(std::chrono::year(local.year) / local.month / local.day);
}

} // namespace

std::int64_t StatStreak::numDays() const
{
    if (!startDay || !endDay)
        return 0;
    // Counted in calendar days, so a run across a 23-hour day does not lose one.
    return (localCalendarDay(*endDay) - localCalendarDay(*startDay)).count() + 1;
}

} // namespace calmora
