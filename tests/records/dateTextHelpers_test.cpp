/*
 * Checks the small text helpers for email addresses, HTTP dates, query strings, durations and
 * calendar labels. Two fixtures prepare global state: one installs a translator that puts angle
 * brackets around its keys, the other adds the New York time zone. Brackets in an expected text
 * therefore mean that this part went through the translator, while numbers and month dates appear
 * bare.
 */
#include "records/DateTextHelpers.h"

#include "platform/Localization.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

using namespace std::chrono;
using test::ScopedTimeZone;
using TimePoint = system_clock::time_point;

// Takes UTC fields whatever the local zone is, so the expected local times below do not depend on
// the code under test.
TimePoint utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0)
{
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// Shows which texts went through the translator.
class Translated : public ::testing::Test {
protected:
    Translated()
    {
        platform::setTranslator([](std::string_view key) { return "<" + std::string(key) + ">"; });
    }
    // The translator is global; left in place, it would add brackets to texts in later tests.
    ~Translated() override { platform::setTranslator({}); }
};

TEST(DateTextHelpers, EmailAddresses)
{
    for (const char* valid : {"a@b.co", "first.last+tag@mail.example.org", "x_%-@host-1.io", "A@B.CD"})
        EXPECT_TRUE(isValidEmail(valid)) << valid;
    for (const char* invalid : {"", "a@b.c", "a b@c.de", "a@b@c.de", "@b.de", "a@.de", "a@b.d3", "a@bde",
                                "a@b.de ", "ü@b.de", "a@b_c.de", "a@b."})
        EXPECT_FALSE(isValidEmail(invalid)) << invalid;
    EXPECT_TRUE(isValidEmail("a@" + std::string(100000, 'b') + ".de")); // long input needs no deep recursion
}

TEST(DateTextHelpers, HttpDate)
{
    EXPECT_EQ(httpDateText(TimePoint{}), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(DateTextHelpers, QueryStrings)
{
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(parseQueryString(""), Map{});
    EXPECT_EQ(parseQueryString("userId=abc"), (Map{{"userId", "abc"}}));
    // The later a=2 decides the value of a. "=b" gives an empty key, while "c=d=e" with two equals
    // signs and "f" with none are dropped. Values stay percent-encoded, as x%3D shows.
    EXPECT_EQ(parseQueryString("a=&=b&c=d=e&f&a=2&token=x%3D"),
              (Map{{"a", "2"}, {"", "b"}, {"token", "x%3D"}}));
    EXPECT_EQ(parseQueryString("&&k=v&"), (Map{{"k", "v"}}));
}

TEST_F(Translated, DurationTexts)
{
    // Seconds are rounded to the nearest minute, halves up: 3630 s is 60.5 minutes, so 61, or 1
    // hour 1 minute. 7170 s rounds to 120 minutes, and the zero minutes are left out. Zero and
    // negative input give an empty text. At the largest value, adding 30 before dividing would
    // overflow.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, ""},
        {29, ""},
        {30, "1 <minute>"},
        {89, "1 <minute>"},
        {90, "2 <minutes>"},
        {3600, "1 <hour>"},
        {3630, "1 <hour> 1 <minute>"},
        {5400, "1 <hour> 30 <minutes>"},
        {7170, "2 <hours>"},
        {-1, ""},
        {-100000, ""},
        {std::numeric_limits<std::int64_t>::max(), "2562047788015215 <hours> 30 <minutes>"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(durationText(seconds), text) << seconds;
}

// New York changes to daylight-saving time on 2024-03-10 and back on 2024-11-03.
class NewYorkLabels : public Translated {
    // Set after the base class has installed the translator and undone before it is removed.
    ScopedTimeZone zone{"America/New_York"};
};

TEST_F(NewYorkLabels, DayLabelsFollowCalendarDaysAcrossBothChanges)
{
    // The reference comes first here, but dayLabel takes the date first.
    struct Case {
        TimePoint reference;
        TimePoint date;
        const char* label;
    };
    // Local midnight is 05:00 UTC under EST and 04:00 under EDT. March 10 thus ends at 04:00 UTC
    // on March 11; counting 24 hours from its midnight would reach 05:00 and label the first hour
    // of March 11 as tomorrow.
    const Case cases[] = {
        // Reference on the day before spring forward (a 23-hour tomorrow).
        {utc(2024, 3, 9, 20), utc(2024, 3, 9, 5), "<Today>"},              // 00:00 EST
        {utc(2024, 3, 9, 20), utc(2024, 3, 10, 4, 59, 59), "<Today>"},     // 23:59:59 EST
        {utc(2024, 3, 9, 20), utc(2024, 3, 10, 5), "<Tommorrow>"},         // 00:00 on the short day
        {utc(2024, 3, 9, 20), utc(2024, 3, 11, 3, 59, 59), "<Tommorrow>"}, // 23:59:59 EDT
        {utc(2024, 3, 9, 20), utc(2024, 3, 11, 4), "Mar 11"},              // two days ahead
        {utc(2024, 3, 9, 20), utc(2024, 3, 9, 4, 59), "Mar 08"},           // the day before
        // Reference on the day before fall back (a 25-hour tomorrow).
        {utc(2024, 11, 2, 12), utc(2024, 11, 3, 4), "<Tommorrow>"},         // 00:00 EDT
        {utc(2024, 11, 2, 12), utc(2024, 11, 4, 4, 59, 59), "<Tommorrow>"}, // 23:59:59 EST
        {utc(2024, 11, 2, 12), utc(2024, 11, 4, 5), "Nov 04"},
        // Reference on the long day itself: the day reaches 25 hours past its midnight.
        {utc(2024, 11, 3, 4), utc(2024, 11, 4, 4, 30), "<Today>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dayLabel(c.date, c.reference), c.label)
            << "date " << system_clock::to_time_t(c.date) << " reference "
            << system_clock::to_time_t(c.reference);
}

TEST_F(NewYorkLabels, HourAndMinuteAreLocal)
{
    EXPECT_EQ(hourAndMinute(utc(2024, 3, 10, 6, 59)), (HourAndMinute{1, 59})); // EST
    EXPECT_EQ(hourAndMinute(utc(2024, 3, 10, 7, 0)), (HourAndMinute{3, 0}));   // EDT after the skip
    EXPECT_EQ(hourAndMinute(utc(2024, 11, 3, 5, 30)), (HourAndMinute{1, 30})); // first 01:30
    // Two instants an hour apart give the same clock time in autumn, so an HourAndMinute alone
    // does not identify an instant.
    EXPECT_EQ(hourAndMinute(utc(2024, 11, 3, 6, 30)), (HourAndMinute{1, 30})); // second 01:30
    // The hour is compared before the minute, so 9:59 comes before 10:00 although 59 is more than
    // 0.
    EXPECT_LT((HourAndMinute{9, 59}), (HourAndMinute{10, 0}));
}

} // namespace
} // namespace calmora
