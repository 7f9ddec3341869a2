// The rules of the home pages that need no widget: chart values and labels, the countdown, the
// complete page's minutes, the editor's checks, the home table and the immediate session.
#include "app/style/Translations.h"
#include "platform/LocalCalendar.h"
#include "screens/home/Countdown.h"
#include "screens/home/HomeTable.h"
#include "screens/home/ImmediateSession.h"
#include "screens/home/ScheduleValidation.h"
#include "screens/home/WeekChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace calmora;
using namespace std::chrono;
using platform::TimePoint;

namespace {

// Leaving out hour and minute gives midnight, as the expected week starts below need. Seconds keep
// LocalDateTime's default.
TimePoint at(int year, int month, int day, int hour = 0, int minute = 0)
{
    platform::LocalDateTime local;
    local.year = year;
    local.month = month;
    local.day = day;
    local.hour = hour;
    local.minute = minute;
    return platform::fromLocalDateTime(local);
}

StatDaily dayOf(sys_days date, std::int64_t seconds)
{
    StatDaily day;
    day.date = platform::startOfLocalDate(date);
    day.focusSeconds = seconds;
    return day;
}

// Exactly 8 stays 8 while 8.01 already needs 10, and an even 10 is not pushed on to 12. In {10.5,
// 2} the largest value decides, not the last.
TEST(WeekChart, TopOfTheValueAxesIsEightOrTheNextEvenHour)
{
    const std::pair<std::vector<double>, double> cases[] = {
        {{}, 8}, {{0, 0}, 8}, {{8.0}, 8}, {{8.01}, 10}, {{9}, 10}, {{10}, 10}, {{10.5, 2}, 12}, {{23.9}, 24}};
    for (const auto& [hours, top] : cases)
        EXPECT_EQ(chartTop(hours), top) << (hours.empty() ? -1 : hours.front());
}

// A value is cut down to its whole hour before the label is chosen: 2.9 reads as 2, and 3.5 as 3,
// which is odd and gets no text. Zero goes without the unit.
TEST(WeekChart, HoursLabelsNameEveryOtherWholeHour)
{
    const HoursAxisValueFormatter formatter;
    const std::pair<double, const char*> cases[] = {
        {0, "0"},       {0.7, "0"},         {1, ""},
        {3.5, ""},      {2, "2 hrs"},       {2.9, "2 hrs"},
        {10, "10 hrs"}, {std::nan(""), ""}, {std::numeric_limits<double>::infinity(), ""}};
    for (const auto& [value, label] : cases)
        EXPECT_EQ(formatter.stringForValue(value), QString::fromLatin1(label)) << value;

    // The formatter was made before the language changes, so the Chinese label also shows that the
    // unit is looked up at each call and not kept from construction.
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(formatter.stringForValue(4), QStringLiteral("4 小时"));
    // Puts English back, since a later test in the same process that compares English text would
    // otherwise read the Chinese.
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

// With no days given, position 0 is Sunday and the count wraps, so 7 is Sunday again. Fractions
// are cut off: 6.9 is still 6, Saturday.
TEST(WeekChart, DayLabelsFollowThePositionWithoutDates)
{
    const DayOfWeekAxisValueFormatter formatter;
    const std::pair<double, const char*> cases[] = {{0, "AbbrSu"},     {1, "AbbrM"},  {6, "AbbrSa"},
                                                    {6.9, "AbbrSa"},   {7, "AbbrSu"}, {-1, ""},
                                                    {std::nan(""), ""}};
    for (const auto& [value, label] : cases)
        EXPECT_EQ(formatter.stringForValue(value), QString::fromLatin1(label)) << value;
}

// A week that begins on Monday is labelled from Monday: labels come from each bar's own day.
TEST(WeekChart, DayLabelsFollowEachBarsDate)
{
    std::vector<StatDaily> week;
    const sys_days monday = year{2024} / April / 1;
    for (int i = 0; i < 7; ++i)
        week.push_back(dayOf(monday + days{i}, 600 * i));
    const DayOfWeekAxisValueFormatter formatter(week);
    EXPECT_EQ(formatter.stringForValue(0), "AbbrM");
    EXPECT_EQ(formatter.stringForValue(5), "AbbrSa");
    EXPECT_EQ(formatter.stringForValue(6), "AbbrSu");
    EXPECT_EQ(formatter.stringForValue(7), "AbbrSu"); // past the days given: by position

    EXPECT_EQ(chartHours(week), (std::vector<double>{0, 600 / 3600.0, 1200 / 3600.0, 1800 / 3600.0,
                                                     2400 / 3600.0, 3000 / 3600.0, 3600 / 3600.0}));
    EXPECT_EQ(totalFocusSeconds(week), 600 * 21);
}

// Index 0 asks for last week; 1 and 5 give the moment back unchanged. The third argument is the
// first weekday, with Sunday as 1. From Wednesday 3 April a Sunday week began on 31 March, so the
// one before began on 24 March; a Monday week began on 1 April, which leads back to 25 March.
TEST(WeekChart, ThisWeekIsNowAndLastWeekIsTheCalendarWeekBefore)
{
    const TimePoint now = at(2024, 4, 3, 15, 20); // a Wednesday
    EXPECT_EQ(weekReferenceDate(1, now), now);
    EXPECT_EQ(weekReferenceDate(5, now), now);
    EXPECT_EQ(weekReferenceDate(0, now, 1), at(2024, 3, 24)); // weeks from Sunday
    EXPECT_EQ(weekReferenceDate(0, now, 2), at(2024, 3, 25)); // weeks from Monday
}

TEST(Countdown, EachStepComesFromTheSessionsDates)
{
    const TimePoint start = at(2024, 5, 1, 9);
    BlockSession session;
    session.actualStartTime = start;
    session.endTime = start + seconds(120);

    // Some milliseconds after the start: 119 whole seconds are left.
    auto step = *countdownOf(session, start + milliseconds(15));
    EXPECT_EQ(step.left, 119);
    EXPECT_EQ(countdownText(step.shown), "01:59");
    // One step gives two fractions: remainingFraction keeps the milliseconds, while fraction()
    // works from the 119 whole seconds left.
    EXPECT_NEAR(remainingFraction(step), (120 - 0.015) / 120, 1e-9);
    EXPECT_NEAR(step.fraction(), 119.0 / 120, 1e-9);
    EXPECT_FALSE(step.finished());

    // Less than one whole second left: over, up to a second before the end.
    step = *countdownOf(session, start + milliseconds(119'200));
    // 800 ms remain, which is 0 whole seconds, so the step counts as finished although the end has
    // not come.
    EXPECT_TRUE(step.finished());
    EXPECT_EQ(countdownText(step.shown), "00:00");
    EXPECT_EQ(step.fraction(), 0);

    // Shown long after the end.
    step = *countdownOf(session, start + hours(5));
    EXPECT_EQ(step.shown, 0);
    EXPECT_TRUE(step.finished());

    session.actualStartTime.reset();
    EXPECT_FALSE(countdownOf(session, start));
}

TEST(Countdown, MinutesAreNotWrappedIntoHours)
{
    EXPECT_EQ(countdownText(7199), "119:59");
    EXPECT_EQ(countdownText(59), "00:59");
    EXPECT_EQ(countdownText(6000), "100:00");
}

// A session without length draws an empty ring and ends at its first step; dates far apart stay finite.
TEST(Countdown, DegenerateSessionsGiveFiniteValues)
{
    const TimePoint start = at(2024, 5, 1, 9);
    BlockSession session;
    session.actualStartTime = start;
    // Start and end coincide, so a plain division by the length would be 0 / 0 and give NaN; both
    // fractions have to come out as 0.
    session.endTime = start;
    const auto empty = *countdownOf(session, start);
    EXPECT_EQ(empty.fraction(), 0);
    EXPECT_EQ(remainingFraction(empty), 0);
    EXPECT_TRUE(empty.finished());

    // The farthest end a TimePoint can hold. A count of seconds that overflowed could turn
    // negative, hence the check that the shown value is above zero.
    session.endTime = TimePoint::max();
    const auto far = *countdownOf(session, start);
    EXPECT_FALSE(far.finished());
    EXPECT_GT(far.shown, 0);
    EXPECT_TRUE(std::isfinite(far.fraction()));
}

TEST(Countdown, CompletePageRoundsMinutesHalfUp)
{
    const TimePoint start = at(2024, 5, 1, 9);
    auto session = std::make_shared<BlockSession>();
    session->actualStartTime = start;
    session->actualEndTime = start + seconds(300);
    EXPECT_EQ(concludeMinutes(NavigationData(session)), 5);

    // Half a minute rounds up: 89 seconds make 1 minute and 90 make 2, 29 make 0 and 30 make 1. A
    // negative count gives 0 instead of negative minutes.
    const std::pair<qint64, int> seconds[] = {{89, 1}, {90, 2}, {29, 0}, {30, 1}, {-1, 0}, {0, 0}};
    for (const auto& [value, minutes] : seconds)
        EXPECT_EQ(concludeMinutes(NavigationData(value)), minutes) << value;
    // Text is not read as a number, so "300" gives 0 minutes just like data that holds nothing.
    EXPECT_EQ(concludeMinutes(NavigationData(QStringLiteral("300"))), 0);
    EXPECT_EQ(concludeMinutes(NavigationData()), 0);
    session->actualEndTime.reset(); // unknown duration, -1
    EXPECT_EQ(concludeMinutes(NavigationData(session)), 0);
}

// The editor's checks, in the order the editor makes them.
TEST(ScheduleValidation, CasesInOrder)
{
    const TimePoint now = at(2024, 5, 6, 12);
    using R = ScheduleForm::Recurring;
    const std::vector<bool> none(7, false);
    // Index 0 of the mask is Sunday, so 1 and 3 are Monday and Wednesday.
    const std::vector<bool> monWed{false, true, false, true, false, false, false};
    struct Case {
        const char* name;
        ScheduleForm form;
        const char* message; // empty: a schedule is made
    };
    // The first case also lacks a weekday and ends before it starts, so its empty message shows
    // that the blocklist is checked first. Recurring times are compared by time of day alone: an
    // end on 9 May at 10:29 is refused for a start on 6 May at 10:30, and times in 2020 are
    // accepted. A one-off needs its end, not its start, to be in the future.
    const Case cases[] = {
        {"no blocklist", {std::nullopt, R::on, none, at(2024, 5, 6, 9), at(2024, 5, 6, 8)}, ""},
        {"no weekday",
         {"Work", R::on, none, at(2024, 5, 6, 9), at(2024, 5, 6, 10, 30)},
         "Must select a recurring week day"},
        {"empty mask",
         {"Work", R::on, {}, at(2024, 5, 6, 9), at(2024, 5, 6, 10, 30)},
         "Must select a recurring week day"},
        {"equal times",
         {"Work", R::on, monWed, at(2024, 5, 6, 10, 30), at(2024, 5, 1, 10, 30)},
         "Recurring end time must be after start time"},
        {"end a minute early",
         {"Work", R::on, monWed, at(2024, 5, 6, 10, 30), at(2024, 5, 9, 10, 29)},
         "Recurring end time must be after start time"},
        {"end an hour early",
         {"Work", R::on, monWed, at(2024, 5, 6, 10, 30), at(2024, 5, 6, 9, 45)},
         "Recurring end time must be after start time"},
        {"recurring in the past",
         {"Work", R::on, monWed, at(2020, 1, 1, 9), at(2020, 1, 1, 10, 30)},
         nullptr},
        {"one-off end at start",
         {"Work", R::off, monWed, at(2024, 5, 7, 9), at(2024, 5, 7, 9)},
         "End time must be after start time"},
        {"one-off end before start",
         {"Work", R::off, none, at(2024, 5, 7, 9), at(2024, 5, 7, 8)},
         "End time must be after start time"},
        {"one-off in the past",
         {"Work", R::off, none, at(2024, 5, 6, 9), at(2024, 5, 6, 10)},
         "End time must be a future time"},
        {"mixed counts as one-off",
         {"Work", R::mixed, none, at(2024, 5, 6, 9), at(2024, 5, 6, 10)},
         "End time must be a future time"},
        {"one-off started, ends later",
         {"Work", R::off, none, at(2024, 5, 6, 11), at(2024, 5, 6, 13)},
         nullptr},
    };
    for (const auto& c : cases) {
        const auto result = validateSchedule(c.form, now);
        // A null message expects a schedule. An empty string is a different case: a refusal
        // without words, as when no blocklist is chosen.
        if (!c.message) {
            ASSERT_TRUE(result.schedule) << c.name;
            EXPECT_TRUE(result.message.empty()) << c.name;
        } else {
            EXPECT_FALSE(result.schedule) << c.name;
            EXPECT_EQ(result.message, c.message) << c.name;
        }
    }
}

TEST(ScheduleValidation, SchedulesCarryTheFormAsItIs)
{
    const TimePoint now = at(2024, 5, 6, 12);
    const std::vector<bool> monWed{false, true, false, true, false, false, false};
    const auto recurring =
        validateSchedule(
            {"Work", ScheduleForm::Recurring::on, monWed, at(2024, 5, 6, 9), at(2024, 5, 6, 10, 30)}, now)
            .schedule;
    ASSERT_TRUE(recurring);
    EXPECT_TRUE(recurring->recurring);
    EXPECT_EQ(recurring->recurringMask, monWed);
    EXPECT_EQ(recurring->startTime, at(2024, 5, 6, 9));
    EXPECT_EQ(recurring->endTime, at(2024, 5, 6, 10, 30));
    EXPECT_EQ(recurring->mode, "Work");

    const auto oneOff =
        validateSchedule(
            {"Work", ScheduleForm::Recurring::off, monWed, at(2024, 5, 7, 9), at(2024, 5, 7, 10)}, now)
            .schedule;
    ASSERT_TRUE(oneOff);
    EXPECT_FALSE(oneOff->recurring);
    // The form still has Monday and Wednesday ticked, but a one-off carries no mask at all.
    EXPECT_FALSE(oneOff->recurringMask);
    EXPECT_NE(oneOff->uuid, recurring->uuid);
    EXPECT_EQ(oneOff->updateTime, floor<seconds>(oneOff->updateTime));
}

TEST(HomeTable, RowsAndHeights)
{
    const auto heights = [](std::size_t schedules) {
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& row : homeTableRows(schedules))
            rows.emplace_back(std::string(row.identifier), row.height);
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(heights(0),
              (Rows{{"HeaderCell", 69}, {"StatCell", 260}, {"Header2Cell", 84}, {"EmptyScheduleCell", 136}}));
    EXPECT_EQ(heights(2), (Rows{{"HeaderCell", 69},
                                {"StatCell", 260},
                                {"Header2Cell", 84},
                                {"ScheduleCell", 74},
                                {"ScheduleCell", 74}}));
    // Three fixed rows come first, so row 3 is schedule 0 and row 4 is schedule 1.
    EXPECT_EQ(homeTableRows(2)[4].scheduleIndex, 1u);
}

TEST(ImmediateSession, TheSessionAStartSends)
{
    const TimePoint now = at(2024, 5, 6, 12) + milliseconds(345);
    // Index 5 of kElapsedTimeMenu is 3600 seconds, hence the hour between start and end.
    const auto session = makeImmediateSession(5, "Work", now);
    ASSERT_TRUE(session);
    EXPECT_EQ(*session->endTime - *session->startTime, seconds(3600));
    EXPECT_EQ(session->startTime, session->actualStartTime);
    EXPECT_EQ(session->startTime, now);

    const auto json = nlohmann::json::parse(session->toJsonString());
    for (const char* member : {"sessionId", "startTime", "endTime", "mode", "actualStartTime",
                               "tickedDuration", "numTimesBlockingApp", "numTimesBlockWebsite"})
        EXPECT_TRUE(json.contains(member)) << member;
    // Members without a value are left out of the JSON altogether, not written as null; contains()
    // would be true for a null.
    for (const char* member : {"scheduleId", "blocklist", "exceptionlist", "actualEndTime"})
        EXPECT_FALSE(json.contains(member)) << member;
    EXPECT_EQ(json["numTimesBlockingApp"], 0);

    EXPECT_EQ(kElapsedTimeMenu, (std::array<std::int64_t, 7>{120, 300, 600, 900, 1800, 3600, 7200}));
    // The menu has indexes 0 to 6, so 7 is the first one past its end; both that and -1 give no
    // session.
    EXPECT_FALSE(makeImmediateSession(7, "Work", now));
    EXPECT_FALSE(makeImmediateSession(-1, "Work", now));
    // A missing blocklist is no reason to refuse: the session is made, just without a mode.
    EXPECT_FALSE(makeImmediateSession(0, std::nullopt, now)->mode);
}

} // namespace
