// The focus statistics of a session history. Days are local calendar days in the process's time zone
// at the time of the call, so a 23- or 25-hour day across a daylight-saving change is still one day.

#include "records/SessionHistory.h"

#include "platform/LocalCalendar.h"

#include <algorithm>

namespace calmora {

using platform::TimePoint;

std::vector<StatDaily> SessionHistory::dailyStats(TimePoint from, TimePoint to)
{
    platform::refreshTimeZone();
    return dailyStatsOfDates(platform::localDate(from), platform::localDate(to));
}

std::vector<StatDaily> SessionHistory::dailyStatsOfDates(std::chrono::sys_days first,
                                                         std::chrono::sys_days last)
{
    // Dates, not instants, are walked: where a clock change skips midnight a day begins at 01:00,
    // and adding whole days to that instant would step over the last day of the range.
    std::vector<StatDaily> days;
    for (std::chrono::sys_days date = first; date <= last; date += std::chrono::days{1}) {
        const TimePoint dayStart = platform::startOfLocalDate(date);
        const TimePoint next = platform::startOfLocalDate(date + std::chrono::days{1});
        const auto items = query(dayStart, next);
        StatDaily stat;
        stat.date = dayStart;
        stat.numSessions = static_cast<std::int64_t>(items.size());
        for (const auto& item : items)
            stat.focusSeconds += item.roundedActualDuration();
        days.push_back(stat);
    }
    return days;
}

std::vector<StatDaily> SessionHistory::weeklyStats(TimePoint date)
{
    platform::refreshTimeZone();
    const auto first = platform::firstDateOfWeek(platform::localDate(date));
    return dailyStatsOfDates(first, first + std::chrono::days{6});
}

std::vector<StatStreak> SessionHistory::streaks()
{
    auto items = query(std::nullopt, std::nullopt);
    std::reverse(items.begin(), items.end()); // oldest first

    std::vector<StatStreak> runs;
    StatStreak run;
    std::optional<TimePoint> lastDay;
    for (const auto& item : items) {
        // A session more than two calendar days after the start of the last day seen begins a new run,
        // so a day without a session breaks it; the very start of the day after next still continues.
        if (lastDay && item.actualStartTime > platform::addLocalDays(*lastDay, 2)) {
            runs.push_back(run);
            run = StatStreak{};
        }
        const TimePoint day = platform::startOfLocalDay(item.actualStartTime);
        lastDay = day;
        if (!run.startDay)
            run.startDay = day;
        run.endDay = day;
        run.numSessions += 1;
        run.focusSeconds += item.roundedActualDuration();
        run.numDistractorsBlocked += item.numTimesBlockingApp + item.numTimesBlockingWebsite;
    }
    if (run.numSessions >= 1)
        runs.push_back(run);
    return runs;
}

std::pair<std::optional<StatStreak>, std::optional<StatStreak>>
SessionHistory::currentAndLongestStreak(TimePoint now)
{
    const auto runs = streaks();
    if (runs.empty())
        return {std::nullopt, std::nullopt};

    std::optional<StatStreak> current;
    const StatStreak& newest = runs.back();
    if (newest.endDay && *newest.endDay >= platform::startOfLocalDayAfter(now, -1) &&
        *newest.endDay < platform::startOfLocalDayAfter(now, 1))
        current = newest;

    const StatStreak* longest = &runs.front();
    for (const auto& run : runs) {
        const auto days = run.numDays();
        const auto bestDays = longest->numDays();
        if (days > bestDays || (days == bestDays && run.focusSeconds > longest->focusSeconds))
            longest = &run;
    }
    return {current, *longest};
}

} // namespace calmora
