// The focus statistics of a session history. Days are local calendar days in the process's time zone
// at the time of the call, so a 23- or 25-hour day across a daylight-saving change is still one day.
//
// The day statistics read the days asked for with one range query and walk calendar dates, working out
// the boundaries of a day once per day rather than once per session; the runs of days are worked out
// from the history's stored stretches (see SessionStretch), not from every session.

#include "records/SessionHistory.h"

#include "platform/DateFormats.h"
#include "platform/LocalCalendar.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <iostream>

namespace calmora {

using platform::TimePoint;
using std::chrono::days;
using std::chrono::sys_days;

std::vector<StatDaily> SessionHistory::dailyStats(TimePoint from, TimePoint to)
{
    platform::refreshTimeZone();
    return dailyStatsOfDates(platform::localDate(from), platform::localDate(to));
}

std::vector<StatDaily> SessionHistory::weeklyStats(TimePoint date)
{
    platform::refreshTimeZone();
    const auto first = platform::firstDateOfWeek(platform::localDate(date));
    return dailyStatsOfDates(first, first + days{6});
}

std::vector<StatDaily> SessionHistory::dailyStatsOfDates(sys_days first, sys_days last)
{
    if (last < first)
        return {};
    // Dates, not instants, are walked: where a clock change skips midnight a day begins at 01:00,
    // and adding whole days to that instant would step over the last day of the range. The bounds are
    // compared in their stored text form, whose order is the order of time.
    std::vector<StatDaily> stats;
    std::vector<std::string> bounds;
    for (sys_days date = first; date <= last + days{1}; date += days{1}) {
        const TimePoint start = platform::startOfLocalDate(date);
        bounds.push_back(platform::toDatabaseText(start));
        if (date <= last) {
            StatDaily day;
            day.date = start;
            stats.push_back(day);
        }
    }
    if (!m_db)
        return stats;

    try {
        SQLite::Statement statement(
            *m_db, "SELECT " + quotedIdentifier(startTime.name) + ", " +
                       quotedIdentifier(actualStartTime.name) + ", " + quotedIdentifier(actualEndTime.name) +
                       " FROM " + quotedIdentifier(table) + " WHERE " + quotedIdentifier(startTime.name) +
                       " >= ? AND " + quotedIdentifier(startTime.name) + " < ?");
        statement.bind(1, bounds.front());
        statement.bind(2, bounds.back());
        std::vector<StatDaily> counted = stats;
        while (statement.executeStep()) {
            const std::string start = statement.getColumn(0).getString();
            const auto day = std::upper_bound(bounds.begin(), bounds.end(), start) - bounds.begin() - 1;
            if (day < 0 || day >= static_cast<std::ptrdiff_t>(counted.size()))
                continue;
            StatDaily& stat = counted[static_cast<std::size_t>(day)];
            stat.numSessions += 1;
            stat.focusSeconds += SessionHistoryItem::roundedDuration(
                actualStartTime.read(statement.getColumn(1)), actualEndTime.read(statement.getColumn(2)));
        }
        return counted;
    } catch (const std::exception& failure) {
        std::cout << std::string(failure.what()) + "\n" << std::flush;
        return stats; // a failed read counts as an empty history
    }
}

std::vector<StatStreak> SessionHistory::streaks()
{
    if (!m_db)
        return {};
    platform::refreshTimeZone();

    std::vector<SessionStretch> stretches;
    try {
        stretches = this->stretches();
    } catch (const std::exception& failure) {
        std::cout << std::string(failure.what()) + "\n" << std::flush;
        return {};
    }
    // No run breaks inside a stretch: only where one stretch ends and the next begins are calendar days
    // compared, and a day's first instant is worked out only where a run begins or ends.
    std::vector<StatStreak> runs;
    StatStreak run;
    std::optional<sys_days> lastDate;
    for (const SessionStretch& stretch : stretches) {
        const sys_days firstDate = platform::localDate(stretch.firstStart);
        // A session more than two calendar days after the start of the last day seen begins a new run,
        // so a day without a session breaks it; the very start of the day after next still continues it.
        if (lastDate) {
            const auto gap = firstDate - *lastDate;
            if (gap > days{2} ||
                (gap == days{2} && stretch.firstStart > platform::startOfLocalDate(firstDate))) {
                run.endDay = platform::startOfLocalDate(*lastDate);
                runs.push_back(run);
                run = StatStreak{};
            }
        }
        if (!run.startDay)
            run.startDay = platform::startOfLocalDate(firstDate);
        lastDate = platform::localDate(stretch.lastStart);
        run.numSessions += stretch.numSessions;
        run.focusSeconds += stretch.focusSeconds;
        run.numDistractorsBlocked += stretch.numDistractorsBlocked;
    }
    if (run.numSessions >= 1) {
        run.endDay = platform::startOfLocalDate(*lastDate);
        runs.push_back(run);
    }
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
