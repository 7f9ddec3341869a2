// Week and streak values of a fixed history in two time zones, across both clock changes of a year:
// calendar days and weeks, never 86400-second steps.
#include "platform/LocalCalendar.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "screens/home/WeekChart.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace calmora;
using namespace std::chrono;
using platform::TimePoint;

namespace {

struct ClockChange {
    const char* zone;
    sys_days day; // the day the clocks change
};

const ClockChange kChanges[] = {
    {"Europe/Berlin", year{2024} / March / 31},
    {"Europe/Berlin", year{2024} / October / 27},
    {"America/New_York", year{2024} / March / 10},
    {"America/New_York", year{2024} / November / 3},
};

TimePoint localTime(sys_days day, int hour, int minute)
{
    const year_month_day date(day);
    platform::LocalDateTime local;
    local.year = static_cast<int>(date.year());
    local.month = static_cast<int>(static_cast<unsigned>(date.month()));
    local.day = static_cast<int>(static_cast<unsigned>(date.day()));
    local.hour = hour;
    local.minute = minute;
    return platform::fromLocalDateTime(local);
}

class WeekStatistics : public ::testing::TestWithParam<ClockChange> {
protected:
    // One 20-minute session late every evening (23:30) and one just after midnight (00:10), from a week
    // before the change to a week after it: a step of 86400 s would put some of them on the wrong day.
    void fill()
    {
        std::filesystem::create_directories(*User::userFolderFor(m_userId));
        SessionHistory history(m_userId, false);
        int count = 0;
        for (sys_days day = GetParam().day - days{7}; day <= GetParam().day + days{7}; day += days{1}) {
            for (const auto& [hour, minute] : {std::pair{0, 10}, std::pair{23, 30}}) {
                SessionHistoryItem item;
                item.sessionId = "s" + std::to_string(++count);
                item.mode = "Work";
                item.startTime = item.actualStartTime = localTime(day, hour, minute);
                item.endTime = item.actualEndTime = item.startTime + minutes(20);
                history.insert(item);
            }
        }
    }

    test::TempHome m_home;
    std::string m_userId = "week-user";
};

TEST_P(WeekStatistics, WeeksAreCalendarWeeks)
{
    test::ScopedTimeZone zone(GetParam().zone);
    fill();
    SessionHistory history(m_userId, true);
    const sys_days change = GetParam().day;
    const int sunday = 1;

    // The week of the change, Sunday first: seven local midnights, two sessions (40 minutes) a day.
    const auto week = history.weeklyStats(weekReferenceDate(1, localTime(change, 12, 0), sunday));
    ASSERT_EQ(week.size(), 7u);
    const sys_days firstDay = platform::firstDateOfWeek(change, sunday);
    for (std::size_t i = 0; i < week.size(); ++i) {
        EXPECT_EQ(week[i].date, platform::startOfLocalDate(firstDay + days{static_cast<int>(i)})) << i;
        EXPECT_EQ(week[i].focusSeconds, 2400) << i;
        EXPECT_EQ(week[i].numSessions, 2) << i;
    }
    // Bars and labels agree: each label is the weekday of its own bar.
    const DayOfWeekAxisValueFormatter labels(week);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(labels.weekdayForValue(i),
                  platform::localWeekday(*week[static_cast<std::size_t>(i)].date) - 1);
    EXPECT_EQ(labels.stringForValue(0), "AbbrSu");

    // Just after the first midnight of the next week, "last week" is the week of the change, from
    // Sunday and from Monday alike.
    for (const int firstWeekday : {1, 2}) {
        const sys_days nextWeek = platform::firstDateOfWeek(change, firstWeekday) + days{7};
        const auto reference = weekReferenceDate(0, localTime(nextWeek, 0, 30), firstWeekday);
        EXPECT_EQ(platform::firstDateOfWeek(platform::localDate(reference), firstWeekday),
                  platform::firstDateOfWeek(change, firstWeekday))
            << "weeks from " << firstWeekday;
    }
}

TEST_P(WeekStatistics, StreaksRunAcrossTheChange)
{
    test::ScopedTimeZone zone(GetParam().zone);
    fill();
    SessionHistory history(m_userId, true);
    const sys_days lastDay = GetParam().day + days{7};

    // Late on the last day: the run of fifteen days is the current and the longest streak.
    const auto [current, longest] = history.currentAndLongestStreak(localTime(lastDay, 23, 55));
    ASSERT_TRUE(current);
    ASSERT_TRUE(longest);
    EXPECT_EQ(current->numDays(), 15);
    EXPECT_EQ(current->numSessions, 30);
    EXPECT_EQ(current->focusSeconds, 30 * 1200);
    EXPECT_EQ(current->startDay, platform::startOfLocalDate(GetParam().day - days{7}));
    EXPECT_EQ(*longest, *current);

    // The day after next, the streak has lapsed; the longest stays.
    const auto [lapsed, kept] = history.currentAndLongestStreak(localTime(lastDay + days{2}, 0, 5));
    EXPECT_FALSE(lapsed);
    EXPECT_EQ(kept, longest);
}

INSTANTIATE_TEST_SUITE_P(ClockChanges, WeekStatistics, ::testing::ValuesIn(kChanges), [](const auto& info) {
    std::string name = info.param.zone;
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name + "_" + (year_month_day(info.param.day).month() < July ? "spring" : "fall");
});

} // namespace
