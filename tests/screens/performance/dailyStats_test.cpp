// The day list of the daily performance page and its texts, on a real history file.
#include "PerformanceTestSupport.h"
#include "app/style/Translations.h"

#include "screens/performance/DailyPerformanceViewController.h"
#include "screens/performance/DailyStats.h"
#include "support/TempDir.h"
#include "support/qt/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

namespace calmora {
namespace {

using namespace std::chrono_literals;
using test::localTime;

// Checks how finished sessions become day rows, runs of consecutive days and totals, and how those
// become the texts of the page. Runs are first marked on bare rows; after that, sessions at fixed
// New York dates go through the fixture's writer and are read back by buildDailyStats or, by user
// id, by loadDailyPerformance. The current time is passed in, so the results do not depend on the
// clock. The text tests call the page's static functions and switch the installed translations,
// which are shared by the whole program and therefore set back to English afterwards.
std::vector<LineType> typesOf(const std::vector<GroupedStatDaily>& items)
{
    std::vector<LineType> types;
    for (const auto& item : items)
        types.push_back(item.type);
    return types;
}

TEST(MarkStreakRun, MarksEachRunLengthAsTheBracketDrawsIt)
{
    using enum LineType;
    struct Case {
        std::vector<LineType> types;
        std::vector<std::int64_t> days;
    };
    // An odd run carries its count on the middle row, an even one on both middle rows: 5 days mark
    // index 2, 6 days mark indexes 2 and 3. The other rows keep a count of 0 and so get no label.
    // Runs of one and two have types of their own, because the label rows are also the ends of the
    // bracket.
    const std::vector<Case> cases = {
        {{textsingle}, {1}},
        {{textbegin, textend}, {2, 2}},
        {{begin, text, end}, {0, 3, 0}},
        {{begin, textup, textdown, end}, {0, 4, 4, 0}},
        {{begin, mid, text, mid, end}, {0, 0, 5, 0, 0}},
        {{begin, mid, textup, textdown, mid, end}, {0, 0, 6, 6, 0, 0}},
    };
    for (const Case& expected : cases) {
        // Only the length of the run matters here; the rows are default-made.
        std::vector<GroupedStatDaily> run(expected.types.size());
        markStreakRun(run);
        std::vector<std::int64_t> days;
        for (const auto& day : run)
            days.push_back(day.consecutiveDays);
        EXPECT_EQ(typesOf(run), expected.types) << "run of " << run.size();
        EXPECT_EQ(days, expected.days) << "run of " << run.size();
    }
    std::vector<GroupedStatDaily> empty;
    markStreakRun(empty); // nothing to mark, nothing breaks

    // The label's halves meet on the line between the two rows that share it.
    EXPECT_EQ(runLabelOffset(textbegin), 13);
    EXPECT_EQ(runLabelOffset(textup), 13);
    EXPECT_EQ(runLabelOffset(textend), -13);
    EXPECT_EQ(runLabelOffset(textdown), -13);
    EXPECT_EQ(runLabelOffset(text), 0);
    EXPECT_EQ(runLabelOffset(mid), 0);
}

// Members are built in this order and destroyed in reverse, so the home and the time zone are in
// place before the writer makes the user's folder and opens the history, and they outlast it.
class DailyStatsTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::ScopedTimeZone zone{"America/New_York"};
    test::HistoryWriter writer{"u1"};
};

// New York springs forward on 2024-03-10 (a 23-hour day) and falls back on 2024-11-03 (25 hours).
TEST_F(DailyStatsTest, CalendarDaysAcrossBothClockChangesAreNeitherLostNorDoubled)
{
    for (const auto& [month, day] : std::vector<std::pair<int, int>>{{3, 9}, {3, 10}, {3, 11}})
        writer.add(localTime(2024, month, day, 0, 30), 1h);
    writer.add(localTime(2024, 11, 2, 23, 0), 30min);
    // Two hours really pass, although the clock goes from 0:30 only to the second 1:30. With the
    // half hour of the next session the day has 2.5 hours.
    writer.add(localTime(2024, 11, 3, 0, 30), 2h); // before the repeated hour
    // This is 24.5 hours after the day's midnight. Counting days as 24 hours would move it to
    // November 4.
    writer.add(localTime(2024, 11, 3, 23, 30), 30min);
    writer.add(localTime(2024, 11, 4, 0, 10), 1h);

    const auto items = buildDailyStats(writer.history(), localTime(2024, 11, 4, 20, 0), 400);
    // 2024-03-09 to 2024-11-04, newest first, one row per calendar date.
    ASSERT_EQ(items.size(), 241u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto expected = std::chrono::sys_days(std::chrono::year{2024} / 11 / 4) - std::chrono::days(i);
        ASSERT_EQ(platform::localDate(items[i].date), expected) << i;
        // Local midnights are 23 or 25 hours apart around the changes, so each row must be the
        // start of its own calendar date, not a fixed step from its neighbour.
        ASSERT_EQ(items[i].date, platform::startOfLocalDate(expected)) << i;
    }
    EXPECT_DOUBLE_EQ(items[0].hours, 1.0);
    EXPECT_DOUBLE_EQ(items[1].hours, 2.5); // the 25-hour day
    EXPECT_DOUBLE_EQ(items[2].hours, 0.5);
    EXPECT_DOUBLE_EQ(items[3].hours, 0.0);
    EXPECT_DOUBLE_EQ(items[239].hours, 1.0); // the 23-hour day
    EXPECT_EQ(items[240].date, localTime(2024, 3, 9));

    using enum LineType;
    // November 4, 3 and 2 form a run of three, and November 1 is empty.
    EXPECT_EQ(typesOf(std::vector<GroupedStatDaily>(items.begin(), items.begin() + 4)),
              (std::vector<LineType>{begin, text, end, none}));
    EXPECT_EQ(typesOf(std::vector<GroupedStatDaily>(items.end() - 3, items.end())),
              (std::vector<LineType>{begin, text, end}));
}

TEST_F(DailyStatsTest, RunsSplitAtEmptyDaysAndASessionCountsOnItsStartDay)
{
    const auto now = localTime(2024, 6, 20, 9, 0);
    writer.add(localTime(2024, 6, 20, 8, 0), 30min);
    // Only half an hour lies before midnight, yet row 1 gets the full 2.0 hours.
    writer.add(localTime(2024, 6, 19, 23, 30), 2h); // ends on the 20th, counts on the 19th
    writer.add(localTime(2024, 6, 17, 10, 0), 15min);
    writer.add(localTime(2024, 6, 15, 10, 0), 1s);    // one second is focus
    writer.add(localTime(2024, 6, 14, 10, 0), 400ms); // rounds to no focus at all

    const auto items = buildDailyStats(writer.history(), now, 365);
    // June 20 back to June 14. The 400 ms session gives its day no focus and no bracket, but as
    // the oldest session it still sets where the list ends.
    ASSERT_EQ(items.size(), 7u);
    using enum LineType;
    EXPECT_EQ(typesOf(items),
              (std::vector<LineType>{textbegin, textend, none, textsingle, none, textsingle, none}));
    EXPECT_DOUBLE_EQ(items[1].hours, 2.0);
    EXPECT_EQ(items[0].consecutiveDays, 2);
    EXPECT_EQ(items[3].consecutiveDays, 1);
}

// A planned session that really began after midnight counts on its planned day, and the list reaches back
// to that day: the oldest day and the sums come from the same time.
TEST_F(DailyStatsTest, TheOldestSessionsDayIsListedWithItsFocus)
{
    // Inserted directly, because the writer's add() gives the planned and the actual start the
    // same time.
    SessionHistoryItem late;
    late.sessionId = "late";
    late.mode = "Deep work";
    late.startTime = localTime(2024, 6, 17, 23, 50);
    late.endTime = late.startTime + 1h;
    late.actualStartTime = localTime(2024, 6, 18, 0, 10);
    late.actualEndTime = late.actualStartTime + 30min;
    writer.history().insert(late);

    const auto items = buildDailyStats(writer.history(), localTime(2024, 6, 19, 9, 0), 365);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].date, localTime(2024, 6, 17));
    // The day comes from the planned start, the length from the actual times: 30 minutes, not the
    // planned hour.
    EXPECT_DOUBLE_EQ(items[2].hours, 0.5);
    EXPECT_EQ(items[2].type, LineType::textsingle);
}

TEST_F(DailyStatsTest, TheListStopsAtTheMaximumButTheTotalCountsEverySession)
{
    const auto now = localTime(2024, 6, 20, 9, 0);
    writer.add(localTime(2024, 6, 20, 8, 0), 30min);
    writer.add(localTime(2022, 1, 1, 8, 0), 1h); // far older than a year
    // 29.4 seconds count as 29 in the total.
    writer.add(localTime(2024, 6, 18, 8, 0), 29s + 400ms);

    // The oldest session is more than two years back, so the limit alone sets the size here, and a
    // limit of zero or less gives an empty list.
    EXPECT_EQ(buildDailyStats(writer.history(), now, 365).size(), 365u);
    EXPECT_EQ(buildDailyStats(writer.history(), now, 3).size(), 3u);
    EXPECT_TRUE(buildDailyStats(writer.history(), now, 0).empty());
    EXPECT_TRUE(buildDailyStats(writer.history(), now, -4).empty());
    // No maximum is too large: every day from 2022-01-01 to 2024-06-20.
    EXPECT_EQ(buildDailyStats(writer.history(), now, std::numeric_limits<std::int64_t>::max()).size(), 902u);

    const DailyPerformanceData data = loadDailyPerformance("u1", now);
    EXPECT_EQ(data.items.size(), 365u);
    // The hour from 2022 is in the total although its day is not among the 365 rows.
    EXPECT_EQ(data.totalSeconds, 1800 + 3600 + 29);
    EXPECT_TRUE(data.hasCurrentStreak);
}

TEST_F(DailyStatsTest, NoHistoryListsNothing)
{
    EXPECT_TRUE(buildDailyStats(writer.history(), localTime(2024, 6, 20), 365).empty());
    // Three ways to have nothing: a user whose history is empty, one for whom nothing was written,
    // and no user at all.
    const DailyPerformanceData none = loadDailyPerformance("nobody", localTime(2024, 6, 20));
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.totalSeconds, 0);
    EXPECT_FALSE(none.hasCurrentStreak);
    EXPECT_TRUE(loadDailyPerformance(std::nullopt, localTime(2024, 6, 20)).items.empty());
}

TEST(DailyPerformanceTexts, HoursFollowTheUnroundedValue)
{
    // Singular or plural follows the value before rounding: 1.04 prints as 1.0 but takes the
    // plural. Zero gives an empty text, and 2.25 is an exact tie that goes to the even digit, 2.2.
    const std::vector<std::pair<double, QString>> cases = {
        {0, {}}, {0.5, "0.5 hr"}, {1.0, "1.0 hr"}, {1.04, "1.0 hrs"}, {2.25, "2.2 hrs"}, {12.0, "12.0 hrs"}};
    for (const auto& [hours, text] : cases)
        EXPECT_EQ(DailyPerformanceViewController::hoursText(hours), text) << hours;

    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(DailyPerformanceViewController::hoursText(0.5), QStringLiteral("0.5 小时"));
    EXPECT_EQ(DailyPerformanceViewController::hoursText(2.25), QStringLiteral("2.2 小时"));
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST(DailyPerformanceTexts, DatesNameTheMonthOnTheFirstRowAndOnEachMonthsLastDay)
{
    // The test programs run in UTC.
    EXPECT_EQ(DailyPerformanceViewController::dailyDateText(localTime(2024, 3, 5), 0), "Mar 5");
    EXPECT_EQ(DailyPerformanceViewController::dailyDateText(localTime(2024, 3, 4), 1), "4");
    // Newest first, a month's last day is the first of that month met going down the list, so it
    // is the row that names it. 2024 is a leap year, hence the 29th here and the 28th for 2023
    // below.
    EXPECT_EQ(DailyPerformanceViewController::dailyDateText(localTime(2024, 2, 29), 5), "Feb 29");
    EXPECT_EQ(DailyPerformanceViewController::dailyDateText(localTime(2024, 2, 28), 6), "28");
    EXPECT_TRUE(isLastDayOfMonth(localTime(2023, 12, 31, 23, 59)));
    EXPECT_FALSE(isLastDayOfMonth(localTime(2023, 2, 27)));
    EXPECT_TRUE(isLastDayOfMonth(localTime(2023, 2, 28)));
}

TEST(DailyPerformanceTexts, TheSentenceAndTheRunLabel)
{
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DailyPerformanceViewController::headerText(0), "You haven't focused yet, start today!");
    // 5400 seconds are 1 hour 30 minutes. The words and the duration sit in separate spans, so
    // each is looked for on its own.
    const QString sentence = DailyPerformanceViewController::headerText(5400);
    EXPECT_TRUE(sentence.contains(">You've focused </span>")) << sentence.toStdString();
    EXPECT_TRUE(sentence.contains(">1 hour 30 minutes</span>")) << sentence.toStdString();
    EXPECT_TRUE(sentence.contains("> with Calmora. Great Job!</span>")) << sentence.toStdString();
    // Under 30 seconds the duration is empty: the two halves meet with nothing between them.
    EXPECT_TRUE(DailyPerformanceViewController::headerText(29).contains("\"></span>"));

    GroupedStatDaily day;
    EXPECT_EQ(streakText(day), StreakText{});
    day.consecutiveDays = 1;
    // The two numbers are where the highlighted count starts in the text and how many characters
    // it has; 12 needs two.
    EXPECT_EQ(streakText(day), (StreakText{"1 day in row", 0, 1}));
    day.consecutiveDays = 12;
    EXPECT_EQ(streakText(day), (StreakText{"12 days in row", 0, 2}));
    // The number stands where the language puts it.
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    // Two characters and a space come before the count, so it starts at 3.
    EXPECT_EQ(streakText(day), (StreakText{"连续 12 天", 3, 2}));
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace
} // namespace calmora
