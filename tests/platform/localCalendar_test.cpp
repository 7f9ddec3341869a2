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

// Havana changes at midnight: on 2024-03-10 00:00 CST becomes 01:00 CDT (midnight is skipped), on
// 2024-11-03 01:00 CDT goes back to 00:00 CST (midnight comes twice).
TEST(LocalDates, DaysBeginAtTheirFirstInstantWhereMidnightIsSkippedOrRepeated)
{
    ScopedTimeZone zone{"America/Havana"};
    const struct {
        sys_days date;
        TimePoint start;
    } cases[] = {
        {2024y / 3 / 9, utc(2024, 3, 9, 5)},
        {2024y / 3 / 10, utc(2024, 3, 10, 5)}, // 01:00 CDT, the instant of the change
        {2024y / 3 / 11, utc(2024, 3, 11, 4)},
        {2024y / 11 / 3, utc(2024, 11, 3, 4)}, // the first of the two midnights
        {2024y / 11 / 4, utc(2024, 11, 4, 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startOfLocalDate(c.date), c.start) << c.date.time_since_epoch().count();
        EXPECT_EQ(localDate(c.start), c.date) << c.date.time_since_epoch().count();
        EXPECT_EQ(localDate(c.start - seconds{1}), c.date - days{1}) << c.date.time_since_epoch().count();
    }
    EXPECT_EQ(startOfLocalDay(utc(2024, 3, 10, 17)), utc(2024, 3, 10, 5));
    EXPECT_EQ(startOfLocalDayAfter(utc(2024, 3, 9, 17), 2), utc(2024, 3, 11, 4));
    EXPECT_EQ(firstDateOfWeek(2024y / 3 / 13, 1), sys_days{2024y / 3 / 10}); // Sunday weeks
    EXPECT_EQ(firstDateOfWeek(2024y / 3 / 10, 2), sys_days{2024y / 3 / 4});  // Monday weeks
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
