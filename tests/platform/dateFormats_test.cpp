/*
 * Pins down how a time point is turned into database text, internet date-time, seconds from 2001
 * and an HTTP date, and how the first three are read back. The expected instants are built from
 * UTC calendar fields by one helper, so the converters are not merely checked against each other.
 * Input that is malformed or out of range has to give no value instead of a nearby time.
 */
#include "platform/DateFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace calmora::platform {
namespace {

using namespace std::chrono;

TimePoint utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, nanoseconds extra = {})
{
    return time_point_cast<TimePoint::duration>(sys_days{year{y} / month{mo} / day{d}} + hours{h} +
                                                minutes{mi} + seconds{s} + extra);
}

TEST(DateFormats, DatabaseTextIsUtcWithTruncatedMilliseconds)
{
    // The fraction is cut, not rounded: 123,999,999 ns gives .123, where rounding would give .124.
    // The next line lies half a second before 1970, a negative count, which must still go down to
    // second 59 with .500 left over.
    EXPECT_EQ(toDatabaseText(utc(2024, 3, 10, 7, 5, 9, 123'999'999ns)), "2024-03-10T07:05:09.123");
    EXPECT_EQ(toDatabaseText(utc(1969, 12, 31, 23, 59, 59, 500ms)), "1969-12-31T23:59:59.500");

    EXPECT_EQ(fromDatabaseText("2024-03-10T07:05:09.123"), utc(2024, 3, 10, 7, 5, 9, 123ms));
    EXPECT_EQ(fromDatabaseText("2024-03-10T07:05:09"), utc(2024, 3, 10, 7, 5, 9));
    for (const char* bad :
         {"", "2024-03-10 07:05:09.123", "2024-02-30T00:00:00.000", "2024-03-10T24:00:00.000",
          "2024-03-10T07:05:09.", "2024-03-10T07:05:09.123Z", "24-03-10T07:05:09"})
        EXPECT_FALSE(fromDatabaseText(bad)) << bad;
}

TEST(DateFormats, InternetDateTimeWritesWholeSecondsAndReadsFractionsAndOffsets)
{
    EXPECT_EQ(toInternetDateTime(utc(2024, 11, 3, 6, 0, 0, 999ms)), "2024-11-03T06:00:00Z");

    EXPECT_EQ(fromInternetDateTime("2024-11-03T06:00:00Z"), utc(2024, 11, 3, 6));
    EXPECT_EQ(fromInternetDateTime("2024-11-03T06:00:00.25Z"), utc(2024, 11, 3, 6, 0, 0, 250ms));
    // The offset is taken away to reach UTC: 08:30 at +02:30 is 06:00, and 01:00 at -05:00 is
    // 06:00 too.
    EXPECT_EQ(fromInternetDateTime("2024-11-03T08:30:00+02:30"), utc(2024, 11, 3, 6));
    EXPECT_EQ(fromInternetDateTime("2024-11-03T01:00:00-05:00"), utc(2024, 11, 3, 6));
    for (const char* bad : {"2024-11-03T06:00:00", "2024-11-03", "2024-11-03T06:00:00Zjunk",
                            "2024-11-03T06:00:00+2", "2024-11-03T08:00:00+0200"})
        EXPECT_FALSE(fromInternetDateTime(bad)) << bad;
}

TEST(DateFormats, ReferenceSecondsCountFrom2001)
{
    EXPECT_EQ(toReferenceSeconds(utc(2001, 1, 1, 0, 1)), 60.0);
    EXPECT_EQ(toReferenceSeconds(utc(2001, 1, 2)), 86400.0);
    EXPECT_EQ(toReferenceSeconds(utc(2000, 12, 31, 23, 59, 59, 500ms)), -0.5);
    EXPECT_EQ(fromReferenceSeconds(86400.0), utc(2001, 1, 2));

    // A double near 7.4e8 seconds has steps of about 0.12 microseconds, so the way there and back
    // need not be exact to the nanosecond.
    const TimePoint precise = utc(2024, 6, 1, 12, 0, 0, 123'456'000ns);
    const auto back = fromReferenceSeconds(toReferenceSeconds(precise));
    ASSERT_TRUE(back);
    EXPECT_LE(std::abs(duration_cast<microseconds>(*back - precise).count()), 1);

    EXPECT_FALSE(fromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(fromReferenceSeconds(std::numeric_limits<double>::infinity()));
    // This number is finite, so a check for NaN and infinity alone would let it through to an
    // integer it cannot fit.
    EXPECT_FALSE(fromReferenceSeconds(1e300));
}

TEST(DateFormats, TextDatesOutsideTheClockRangeAreRefused)
{
    // A time point holds about 1678 to 2262; a reply naming year 9999 must not wrap around.
    for (const char* far : {"9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z", "2262-04-12T00:00:00+00:00"})
        EXPECT_FALSE(fromInternetDateTime(far)) << far;
    EXPECT_FALSE(fromDatabaseText("9999-12-31T23:59:59.000"));
    EXPECT_EQ(fromInternetDateTime("2200-01-01T00:00:00Z"), utc(2200, 1, 1));
}

TEST(DateFormats, HttpDateUsesEnglishNamesAndGmt)
{
    EXPECT_EQ(toHttpDate(TimePoint{}), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(toHttpDate(utc(2024, 3, 10, 7, 5, 9, 900ms)), "Sun, 10 Mar 2024 07:05:09 GMT");
}

} // namespace
} // namespace calmora::platform
