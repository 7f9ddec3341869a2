// The focus statistics of a session history. Days are local calendar days in the process's time zone
// at the time of the call, so a 23- or 25-hour day across a daylight-saving change is still one day.

#include "records/SessionHistory.h"

#include "platform/LocalCalendar.h"

#include <algorithm>

namespace calmora {

using platform::TimePoint;

std::vector<StatDaily> SessionHistory::dailyStats(TimePoint from, TimePoint to)
{
    const TimePoint first = platform::startOfLocalDay(from);
    const TimePoint last = platform::startOfLocalDay(to);
    std::vector<StatDaily> days;
    for (TimePoint day = first; day <= last; day = platform::addLocalDays(day, 1)) {
        const TimePoint dayStart = platform::startOfLocalDay(day);
        const TimePoint next = platform::addLocalDays(dayStart, 1);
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
    const TimePoint start = platform::startOfLocalWeek(date);
    return dailyStats(start, platform::addLocalDays(start, 6));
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

    const TimePoint today = platform::startOfLocalDay(now);
    std::optional<StatStreak> current;
    const StatStreak& newest = runs.back();
    if (newest.endDay && *newest.endDay >= platform::addLocalDays(today, -1) &&
        *newest.endDay < platform::addLocalDays(today, 1))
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
