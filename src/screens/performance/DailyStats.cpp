/*
 * Reads a user's session history and shapes it into the rows of the daily page.
 * loadDailyPerformance opens the store and gathers total, days and streak state; buildDailyStats
 * turns the stored days newest first and cuts them into runs; markStreakRun then gives each row of
 * a run its line type and, where a label belongs, the run's length. The two small type helpers
 * tell the page which rows show that label and how far to shift it.
 */
#include "screens/performance/DailyStats.h"

#include "platform/LocalCalendar.h"
#include "records/SessionHistory.h"

#include <algorithm>

namespace calmora {

using std::chrono::days;
using std::chrono::sys_days;

bool carriesRunLabel(LineType type)
{
    switch (type) {
    case LineType::text:
    case LineType::textsingle:
    case LineType::textbegin:
    case LineType::textend:
    case LineType::textup:
    case LineType::textdown:
        return true;
    default:
        return false;
    }
}

// An even run has no middle row, so the two rows around its middle carry the label with opposite
// shifts: 13 for the upper row, -13 for the lower.
double runLabelOffset(LineType type)
{
    switch (type) {
    case LineType::textbegin:
    case LineType::textup:
        return 13;
    case LineType::textend:
    case LineType::textdown:
        return -13;
    default:
        return 0;
    }
}

void markStreakRun(std::span<GroupedStatDaily> run)
{
    const auto n = static_cast<std::int64_t>(run.size());
    if (n == 0)
        return;
    if (n == 1) {
        run[0].type = LineType::textsingle;
        run[0].consecutiveDays = 1;
        return;
    }
    if (n == 2) {
        run[0].type = LineType::textbegin;
        run[1].type = LineType::textend;
        run[0].consecutiveDays = run[1].consecutiveDays = 2;
        return;
    }
    // Five days become begin, mid, text, mid, end; six become begin, mid, textup, textdown, mid,
    // end. Rows without a label keep their consecutiveDays untouched.
    const std::int64_t middle = n / 2;
    run[0].type = LineType::begin;
    for (std::int64_t j = 1; j < n; ++j) {
        GroupedStatDaily& day = run[static_cast<std::size_t>(j)];
        if (j == n - 1) {
            day.type = LineType::end;
        } else if (n % 2 == 1 && j == middle) {
            day.type = LineType::text;
            day.consecutiveDays = n;
        } else if (n % 2 == 0 && (j == middle - 1 || j == middle)) {
            day.type = j == middle - 1 ? LineType::textup : LineType::textdown;
            day.consecutiveDays = n;
        } else {
            day.type = LineType::mid;
        }
    }
}

std::vector<GroupedStatDaily> buildDailyStats(SessionHistory& store, platform::TimePoint now,
                                              std::int64_t maximumDays)
{
    if (maximumDays <= 0)
        return {};
    // The oldest day is the day of the earliest start: the same field the days are summed by.
    const auto earliest = store.earliestStartTime();
    if (!earliest)
        return {};
    platform::refreshTimeZone();
    const sys_days today = platform::localDate(now);
    const sys_days oldest = platform::localDate(*earliest);
    if (oldest > today)
        return {};
    // Compared as a count of days, so no maximum, however large, can step outside the calendar.
    const sys_days first = (today - oldest).count() < maximumDays ? oldest : today - days{maximumDays - 1};

    // One read over the whole range, summed per calendar day (a 23- or 25-hour day is still one day).
    const std::vector<StatDaily> stats = store.dailyStats(platform::startOfLocalDate(first), now);
    std::vector<GroupedStatDaily> items;
    items.reserve(stats.size());
    for (auto it = stats.rbegin(); it != stats.rend(); ++it) {
        GroupedStatDaily day;
        day.date = it->date.value_or(platform::TimePoint{});
        day.hours = static_cast<double>(it->focusSeconds) / 3600.0;
        items.push_back(day);
    }

    // Runs of focus days, split at each day without focus.
    std::size_t runStart = 0;
    // Goes one step past the end to close the last run. Hours of 2, 1, 0, 3 give the runs 0 to 1
    // and 3 alone; neighbouring days without focus give empty runs, which markStreakRun ignores.
    for (std::size_t i = 0; i <= items.size(); ++i) {
        if (i == items.size() || items[i].hours == 0) {
            markStreakRun(std::span(items).subspan(runStart, i - runStart));
            runStart = i + 1;
        }
    }
    return items;
}

DailyPerformanceData loadDailyPerformance(const std::optional<std::string>& userId, platform::TimePoint now)
{
    DailyPerformanceData data;
    if (!userId || userId->empty())
        return data;
    SessionHistory store(userId, true);
    data.totalSeconds = store.totalFocusSeconds();
    data.items = buildDailyStats(store, now, kDailyPerformanceDays);
    data.hasCurrentStreak = store.currentAndLongestStreak(now).first.has_value();
    return data;
}

bool isLastDayOfMonth(platform::TimePoint date)
{
    const sys_days day = platform::localDate(date);
    // The day after a month's last has a smaller number: May 31 is followed by 1. Month lengths
    // and leap years come from the calendar types.
    return std::chrono::year_month_day(day + days{1}).day() < std::chrono::year_month_day(day).day();
}

} // namespace calmora
