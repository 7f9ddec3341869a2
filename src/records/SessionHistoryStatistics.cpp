// The focus statistics of a session history. Days are local calendar days in the process's time zone
// at the time of the call, so a 23- or 25-hour day across a daylight-saving change is still one day.
//
// Each operation reads its rows with one query and walks calendar dates, working out the boundaries of
// a day once per day rather than once per session: the cost follows the days and sessions asked for,
// not the size of the whole history.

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

namespace {

// The local date of instants that mostly come in order: the boundaries of the last day looked up are
// kept, so only an instant on another day costs a conversion.
class LocalDayFinder {
public:
    struct Day {
        sys_days date;
        TimePoint start;
    };

    Day dayOf(TimePoint time)
    {
        if (!m_valid || time < m_day.start || time >= m_next) {
            const sys_days date = platform::localDate(time);
            m_day = {date, platform::startOfLocalDate(date)};
            m_next = platform::startOfLocalDate(date + days{1});
            m_valid = true;
        }
        return m_day;
    }

private:
    Day m_day{};
    TimePoint m_next{};
    bool m_valid = false;
};

} // namespace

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

    std::vector<StatStreak> runs;
    try {
        // Oldest first, by the order sessions were planned.
        SQLite::Statement statement(*m_db, "SELECT " + quotedIdentifier(actualStartTime.name) + ", " +
                                               quotedIdentifier(actualEndTime.name) + ", " +
                                               quotedIdentifier(numTimesBlockingApp.name) + ", " +
                                               quotedIdentifier(numTimesBlockingWebsite.name) + " FROM " +
                                               quotedIdentifier(table) + " ORDER BY " +
                                               quotedIdentifier(startTime.name) + " ASC");
        LocalDayFinder finder;
        StatStreak run;
        std::optional<sys_days> lastDate;
        while (statement.executeStep()) {
            const TimePoint actualStart = actualStartTime.read(statement.getColumn(0));
            const TimePoint actualEnd = actualEndTime.read(statement.getColumn(1));
            const auto day = finder.dayOf(actualStart);
            // A session more than two calendar days after the start of the last day seen begins a new
            // run, so a day without a session breaks it; the very start of the day after next still
            // continues it.
            if (lastDate) {
                const auto gap = day.date - *lastDate;
                if (gap > days{2} || (gap == days{2} && actualStart > day.start)) {
                    runs.push_back(run);
                    run = StatStreak{};
                }
            }
            lastDate = day.date;
            if (!run.startDay)
                run.startDay = day.start;
            run.endDay = day.start;
            run.numSessions += 1;
            run.focusSeconds += SessionHistoryItem::roundedDuration(actualStart, actualEnd);
            run.numDistractorsBlocked += numTimesBlockingApp.read(statement.getColumn(2)) +
                                         numTimesBlockingWebsite.read(statement.getColumn(3));
        }
        if (run.numSessions >= 1)
            runs.push_back(run);
    } catch (const std::exception& failure) {
        std::cout << std::string(failure.what()) + "\n" << std::flush;
        return {};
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
