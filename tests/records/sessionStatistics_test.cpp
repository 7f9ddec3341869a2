#include "records/SessionHistory.h"

#include "platform/LocalCalendar.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::TimePoint;

// Statistics count days of the local calendar; New York has a 23-hour day on 2024-03-10 and a 25-hour
// day on 2024-11-03.
class SessionStatisticsTest : public testing::Test {
protected:
    static TimePoint local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
    {
        platform::LocalDateTime fields;
        fields.year = year;
        fields.month = month;
        fields.day = day;
        fields.hour = hour;
        fields.minute = minute;
        fields.second = second;
        return platform::fromLocalDateTime(fields);
    }

    // A session that really ran from `start` for `length`.
    void add(TimePoint start, std::chrono::milliseconds length, std::int64_t apps = 0,
             std::int64_t websites = 0)
    {
        SessionHistoryItem item;
        item.sessionId = "S" + std::to_string(++m_count);
        item.startTime = start;
        item.endTime = start + length;
        item.actualStartTime = start;
        item.actualEndTime = start + length;
        item.numTimesBlockingApp = apps;
        item.numTimesBlockingWebsite = websites;
        history.insert(item);
    }

    test::TempHome home;
    test::ScopedTimeZone zone{"America/New_York"};
    bool folderMade = fs::create_directories(home.baseFolder() / "users" / "u1");
    SessionHistory history{std::optional<std::string>("u1"), false};

private:
    int m_count = 0;
};

TEST_F(SessionStatisticsTest, DailyStatsBucketByTheDayASessionStarts)
{
    add(local(2024, 3, 9, 23, 50), 30min); // runs past midnight: all of it on the 9th
    add(local(2024, 3, 10, 12, 0), 500ms); // each session is rounded before adding up
    add(local(2024, 3, 10, 13, 0), 500ms);
    add(local(2024, 3, 11, 0, 0), 10min); // the first instant of the 11th

    const auto days = history.dailyStats(local(2024, 3, 9, 15, 0), local(2024, 3, 11, 8, 0));
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0], (StatDaily{local(2024, 3, 9), 1800, 1}));
    EXPECT_EQ(days[1], (StatDaily{local(2024, 3, 10), 2, 2}));
    EXPECT_EQ(days[2], (StatDaily{local(2024, 3, 11), 600, 1}));
    EXPECT_EQ(*days[2].date - *days[1].date, 23h); // the short day is still one day

    EXPECT_EQ(history.dailyStats(local(2024, 3, 10, 1), local(2024, 3, 10, 23)).size(), 1u);
    EXPECT_TRUE(history.dailyStats(local(2024, 3, 10), local(2024, 3, 9, 23, 59)).empty());
}

TEST_F(SessionStatisticsTest, WeekHasSevenDaysFromTheFirstWeekday)
{
    add(local(2024, 11, 3, 9, 0), 25min);
    const auto week = history.weeklyStats(local(2024, 11, 3, 18, 0));
    ASSERT_EQ(week.size(), 7u);
    EXPECT_EQ(platform::localWeekday(*week[0].date), platform::firstWeekday());
    std::int64_t focus = 0;
    for (std::size_t i = 0; i < week.size(); ++i) {
        EXPECT_EQ(*week[i].date, platform::startOfLocalDay(*week[i].date));
        if (i > 0) {
            EXPECT_EQ(*week[i].date, platform::addLocalDays(*week[i - 1].date, 1));
        }
        focus += week[i].focusSeconds;
    }
    EXPECT_LE(*week.front().date, local(2024, 11, 3));
    EXPECT_GE(*week.back().date, local(2024, 11, 3));
    EXPECT_EQ(focus, 1500);
}

TEST_F(SessionStatisticsTest, EmptyHistory)
{
    const auto week = history.weeklyStats(local(2024, 6, 5, 12, 0));
    ASSERT_EQ(week.size(), 7u);
    for (const auto& day : week)
        EXPECT_EQ(day, (StatDaily{day.date, 0, 0}));
    EXPECT_TRUE(history.streaks().empty());
    const auto [current, longest] = history.currentAndLongestStreak(local(2024, 6, 5, 12, 0));
    EXPECT_FALSE(current);
    EXPECT_FALSE(longest);
    EXPECT_EQ(StatStreak{}.numDays(), 0);
}

TEST_F(SessionStatisticsTest, ConsecutiveDaysMakeOneRunAndAnEmptyDayBreaksIt)
{
    // Monday 3, Tuesday 4 (two sessions), Wednesday 5 June; then Friday 7 after an empty Thursday.
    add(local(2024, 6, 3, 9, 0), 25min, 2, 1);
    add(local(2024, 6, 4, 9, 0), 25min);
    add(local(2024, 6, 4, 22, 0), 10min, 3, 0);
    add(local(2024, 6, 5, 7, 0), 5min);
    add(local(2024, 6, 7, 8, 0), 20min, 0, 4);

    const auto runs = history.streaks();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (StatStreak{local(2024, 6, 3), local(2024, 6, 5), 65 * 60, 4, 6}));
    EXPECT_EQ(runs[0].numDays(), 3);
    EXPECT_EQ(runs[1], (StatStreak{local(2024, 6, 7), local(2024, 6, 7), 20 * 60, 1, 4}));
    EXPECT_EQ(runs[1].numDays(), 1);
}

TEST_F(SessionStatisticsTest, TheVeryStartOfTheDayAfterNextContinuesARun)
{
    add(local(2024, 6, 3, 9, 0), 25min);
    add(local(2024, 6, 5, 0, 0), 25min);    // exactly two days after Monday's midnight
    add(local(2024, 6, 7, 0, 0, 1), 25min); // a second later than that after Wednesday: a new run
    const auto runs = history.streaks();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].numDays(), 3);
    EXPECT_EQ(runs[0].numSessions, 2);
}

TEST_F(SessionStatisticsTest, RunsAcrossDaylightSavingChangesCountCalendarDays)
{
    // Spring: Saturday 9, the 23-hour Sunday 10, Monday 11 March.
    add(local(2024, 3, 9, 20, 0), 10min);
    add(local(2024, 3, 10, 20, 0), 10min);
    add(local(2024, 3, 11, 20, 0), 10min);
    // Autumn: the 25-hour Sunday 3 November, then the last hour of Monday 4.
    add(local(2024, 11, 3, 8, 0), 10min);
    add(local(2024, 11, 4, 23, 30), 10min);

    const auto runs = history.streaks();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].numDays(), 3);
    EXPECT_EQ(runs[1].numSessions, 2);
    EXPECT_EQ(runs[1].numDays(), 2);

    // On Monday 4 November a run that ended on the long Sunday is current.
    const auto [current, longest] = history.currentAndLongestStreak(local(2024, 11, 4, 12, 0));
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, runs[1]);
    EXPECT_EQ(*longest, runs[0]);
}

// Where a clock change skips midnight the day begins at 01:00; ranges still hold every calendar day.
TEST_F(SessionStatisticsTest, RangesKeepEveryDayWhereAClockChangeSkipsMidnight)
{
    struct Case {
        const char* zone;
        int year, month, day; // the day of the change
        const char* firstInstant;
    };
    const Case cases[] = {{"America/Havana", 2024, 3, 10, "01:00"},
                          {"America/Asuncion", 2024, 10, 6, "01:00"},
                          {"Asia/Beirut", 2024, 3, 31, "01:00"},
                          {"Africa/Cairo", 2024, 4, 26, "01:00"},
                          {"America/New_York", 2024, 3, 10, "00:00"}}; // a change at 02:00
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        test::ScopedTimeZone zone{c.zone};
        const std::string user = std::string("zone-") + std::to_string(&c - cases);
        fs::create_directories(home.baseFolder() / "users" / user);
        SessionHistory store{std::optional<std::string>(user), false};
        const auto addTo = [&](TimePoint start) {
            SessionHistoryItem item;
            item.sessionId = platform::formatLocal(start, "%F %T");
            item.startTime = item.actualStartTime = start;
            item.endTime = item.actualEndTime = start + 10min;
            store.insert(item);
        };
        const TimePoint changeDay = local(c.year, c.month, c.day, 12);
        addTo(local(c.year, c.month, c.day, 12));
        addTo(local(c.year, c.month, c.day + 6, 23, 30)); // on the last day of the range

        const auto days = store.dailyStats(changeDay, local(c.year, c.month, c.day + 6, 12));
        ASSERT_EQ(days.size(), 7u);
        for (std::size_t i = 0; i < days.size(); ++i) {
            EXPECT_EQ(platform::localDate(*days[i].date),
                      platform::localDate(changeDay) + std::chrono::days{static_cast<int>(i)});
            EXPECT_EQ(platform::formatLocal(*days[i].date, "%H:%M"), i == 0 ? c.firstInstant : "00:00") << i;
        }
        EXPECT_EQ(days[0].numSessions, 1);
        EXPECT_EQ(days[6].numSessions, 1);

        // The week holding the change day, whatever weekday it starts on, has seven days one after
        // another, and the week after it begins the day after its last.
        const auto week = store.weeklyStats(changeDay);
        ASSERT_EQ(week.size(), 7u);
        EXPECT_EQ(platform::localDate(*week[6].date) - platform::localDate(*week[0].date),
                  std::chrono::days{6});
        const auto nextWeek = store.weeklyStats(platform::startOfLocalDayAfter(*week[6].date, 1));
        ASSERT_EQ(nextWeek.size(), 7u);
        EXPECT_EQ(platform::localDate(*nextWeek[0].date),
                  platform::localDate(*week[6].date) + std::chrono::days{1});
    }
}

TEST_F(SessionStatisticsTest, CurrentStreakEndsTodayOrYesterday)
{
    add(local(2024, 6, 3, 9, 0), 25min); // Monday
    add(local(2024, 6, 4, 9, 0), 25min); // Tuesday

    struct Case {
        TimePoint now;
        bool current;
    };
    const Case cases[] = {
        {local(2024, 6, 4, 23, 59), true},                                   // Tuesday
        {local(2024, 6, 5, 0, 0), true},                                     // Wednesday
        {local(2024, 6, 5, 23, 59), true}, {local(2024, 6, 6, 0, 0), false}, // Thursday
        {local(2024, 6, 2, 12, 0), false},                                   // before the run
    };
    for (const auto& c : cases) {
        const auto [current, longest] = history.currentAndLongestStreak(c.now);
        EXPECT_EQ(current.has_value(), c.current) << platform::formatLocal(c.now, "%F %T");
        ASSERT_TRUE(longest);
        EXPECT_EQ(longest->numDays(), 2);
    }
}

TEST_F(SessionStatisticsTest, LongestStreakPrefersDaysThenFocusThenTheOlderRun)
{
    const auto fourDays = [this](int firstDay, std::chrono::minutes length) {
        for (int day = firstDay; day < firstDay + 4; ++day)
            add(local(2024, 6, day, 9, 0), length);
    };
    fourDays(3, 10min);  // 3-6 June
    fourDays(10, 20min); // 10-13 June: as long, more focus
    fourDays(17, 20min); // 17-20 June: a tie with the one before
    add(local(2024, 6, 24, 9, 0), 600min);

    const auto runs = history.streaks();
    ASSERT_EQ(runs.size(), 4u);
    const auto [current, longest] = history.currentAndLongestStreak(local(2024, 6, 24, 12, 0));
    EXPECT_EQ(*current, runs[3]);
    EXPECT_EQ(*longest, runs[1]);
}

} // namespace
} // namespace calmora
