#include "platform/LocalCalendar.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace calmora::platform {
namespace {

using namespace std::chrono;
using calmora::test::ScopedTimeZone;

TimePoint utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0)
{
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi};
}

// New York changes to daylight-saving time on 2024-03-10 at 02:00 and back on 2024-11-03 at 02:00.
class NewYorkCalendar : public ::testing::Test {
    ScopedTimeZone zone{"America/New_York"};
};

TEST_F(NewYorkCalendar, DaysAroundTheChangesAre23And25HoursLong)
{
    const TimePoint springDay = startOfLocalDay(utc(2024, 3, 10, 16)); // noon EDT
    EXPECT_EQ(springDay, utc(2024, 3, 10, 5));
    EXPECT_EQ(addLocalDays(springDay, 1) - springDay, hours{23});

    const TimePoint autumnDay = startOfLocalDay(utc(2024, 11, 3, 17)); // noon EST
    EXPECT_EQ(autumnDay, utc(2024, 11, 3, 4));
    EXPECT_EQ(addLocalDays(autumnDay, 1) - autumnDay, hours{25});

    // The wall-clock time is kept across the change, sub-second part included.
    EXPECT_EQ(addLocalDays(utc(2024, 3, 9, 15) + 250ms, 1), utc(2024, 3, 10, 14) + 250ms);
    EXPECT_EQ(addLocalDays(utc(2024, 11, 4, 15), -2), utc(2024, 11, 2, 14));
}

TEST_F(NewYorkCalendar, LocalFieldsAndWeekdays)
{
    const LocalDateTime local = toLocalDateTime(utc(2024, 11, 3, 6, 30)); // 01:30 EST, the second one
    EXPECT_EQ(local.year, 2024);
    EXPECT_EQ(local.month, 11);
    EXPECT_EQ(local.day, 3);
    EXPECT_EQ(local.hour, 1);
    EXPECT_EQ(local.minute, 30);
    EXPECT_EQ(local.weekday, 1); // Sunday

    EXPECT_EQ(fromLocalDateTime({2024, 3, 10, 12, 0, 0}), utc(2024, 3, 10, 16));
    EXPECT_EQ(fromLocalDateTime({2024, 3, 41, 0, 0, 0}), utc(2024, 4, 10, 4)); // carries into April
    // 02:30 does not exist on the spring day; it lands an hour later on the wall clock.
    EXPECT_EQ(fromLocalDateTime({2024, 3, 10, 2, 30, 0}), utc(2024, 3, 10, 7, 30));

    EXPECT_EQ(localWeekday(utc(2024, 3, 10, 4, 59)), 7); // still Saturday 23:59 locally
    EXPECT_EQ(localWeekday(utc(2024, 3, 10, 5)), 1);
}

TEST_F(NewYorkCalendar, WeekStartsOnTheGivenWeekday)
{
    const TimePoint wednesday = utc(2024, 3, 13, 15);
    EXPECT_EQ(startOfLocalWeek(wednesday, 1), utc(2024, 3, 10, 5)); // Sunday, EDT
    EXPECT_EQ(startOfLocalWeek(wednesday, 2), utc(2024, 3, 11, 4)); // Monday
    EXPECT_EQ(startOfLocalWeek(utc(2024, 3, 10, 5), 1), utc(2024, 3, 10, 5));
    EXPECT_EQ(startOfLocalWeek(utc(2024, 3, 10, 5), 2), utc(2024, 3, 4, 5)); // Monday before, EST

    // The POSIX locale's weeks begin on Sunday (read once per process, and nothing here read it before).
    calmora::test::ScopedEnv locale("LC_ALL", "C");
    EXPECT_EQ(firstWeekday(), 1);
}

TEST_F(NewYorkCalendar, FormatsLocalTime)
{
    EXPECT_EQ(formatLocal(utc(2024, 11, 3, 6, 30), "%Y-%m-%d %H:%M:%S"), "2024-11-03 01:30:00");
}

} // namespace
} // namespace calmora::platform
