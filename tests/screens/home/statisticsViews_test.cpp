// The streak box and the weekly focus box, given values directly or reading a sample history.
#include "HomeTestSupport.h"

#include "SampleAccount.h"
#include "app/controls/StyleSegmentedControl.h"
#include "app/style/Translations.h"
#include "platform/LocalCalendar.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "screens/home/FocusTimeView.h"
#include "screens/home/StreaksView.h"
#include "screens/home/WeekChart.h"
#include "support/qt/QtTestEnvironment.h"

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QtCharts/QChartView>

using namespace calmora;
using namespace std::chrono;

namespace {

// Builds a run of `days` calendar days that ends on 8 May 2024, both ends counted: for 5 days the
// offset is 1 - 5 = -4, so it starts on 4 May, and for 1 day start and end are the same midnight.
// Focus time and session count are taken as given and need not fit the length.
StatStreak streak(int days, std::int64_t focusSeconds, std::int64_t sessions)
{
    StatStreak run;
    const auto end = platform::fromLocalDateTime({2024, 5, 8, 0, 0, 0});
    run.startDay = platform::startOfLocalDayAfter(end, 1 - days);
    run.endDay = end;
    run.focusSeconds = focusSeconds;
    run.numSessions = sessions;
    return run;
}

TEST(StreaksView, ShowsTheCurrentAndTheLongestStreak)
{
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    StreaksView view;
    // 119 and 59 seconds each lie one second short of a full minute, so rounding to the nearest
    // minute would show 2 and 1 instead of the expected 1 and 0.
    view.currentStreak = streak(5, 119, 7);
    view.longestStreak = streak(12, 59, 20);
    view.update();
    EXPECT_FALSE(view.currentStreakBox->isHidden());
    EXPECT_TRUE(view.emptyStreakBox->isHidden());
    EXPECT_EQ(view.currentStreakTitle->text(), QStringLiteral("You've focused 5 days in a row🔥"));
    EXPECT_EQ(view.currentStreakFocusTime->text(), "1"); // whole minutes, the rest dropped
    EXPECT_EQ(view.currentStreakNumSessions->text(), "7");
    EXPECT_EQ(view.longestStreakNumDays->text(), "12");
    EXPECT_EQ(view.longestStreakFocusTime->text(), "0");
    EXPECT_EQ(view.longestStreakNumSessions->text(), "20");

    // The same view is updated again, so the singular title has to replace the plural one already
    // shown.
    view.currentStreak = streak(1, 60, 1);
    view.update();
    EXPECT_EQ(view.currentStreakTitle->text(), QStringLiteral("You've focused 1 day in a row🔥"));
}

// The unit below each figure of the streak box, left to right: the current streak's, then the longest's.
QStringList streakUnits(const StreaksView& view)
{
    QStringList units;
    // A unit label is found by its object name under the figure's parent widget. Each figure
    // therefore needs a parent of its own: with a shared one, the search would return the same
    // unit for several figures, and without a "unit" label the null result would be dereferenced.
    for (const QLabel* figure : {view.currentStreakFocusTime.data(), view.currentStreakNumSessions.data(),
                                 view.longestStreakNumDays.data(), view.longestStreakFocusTime.data(),
                                 view.longestStreakNumSessions.data()})
        units.append(figure->parentWidget()->findChild<QLabel*>(QStringLiteral("unit"))->text());
    return units;
}

TEST(StreaksView, TextsTakeThePluralFormOfTheirNumbers)
{
    struct Case {
        QLocale locale;
        int count;
        QString title;
        QStringList units;
    };
    for (const Case& c : std::vector<Case>{
             {QLocale(QLocale::English, QLocale::UnitedStates),
              1,
              QStringLiteral("You've focused 1 day in a row🔥"),
              {"min", "session", "day", "min", "session"}},
             {QLocale(QLocale::English, QLocale::UnitedStates),
              2,
              QStringLiteral("You've focused 2 days in a row🔥"),
              {"mins", "sessions", "days", "mins", "sessions"}},
             {QLocale(QLocale::Chinese, QLocale::China),
              1,
              QStringLiteral("你已连续专注 1 天🔥"),
              {"分钟", "次", "天", "分钟", "次"}},
         }) {
        // Installed before the view is built, so that texts set during construction are in the
        // case's language as well as those set by update().
        installTranslations(c.locale);
        StreaksView view;
        // Sixty seconds per count makes the minutes equal the count (2 gives 120 seconds, shown as
        // 2), so all five figures hold the same number and one count decides every plural form.
        view.currentStreak = streak(c.count, 60 * c.count, c.count);
        view.longestStreak = view.currentStreak;
        view.update();
        EXPECT_EQ(view.currentStreakTitle->text(), c.title);
        EXPECT_EQ(streakUnits(view), c.units);
    }
    // The translation outlives the view, and the last case leaves Chinese installed; English is
    // put back for the tests that follow in this process.
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST(StreaksView, EmptyStates)
{
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    StreaksView view;
    // Checked before any update(): a new view must already be in its empty state.
    EXPECT_TRUE(view.currentStreakBox->isHidden());
    EXPECT_FALSE(view.emptyStreakBox->isHidden());
    for (QLabel* field : {view.longestStreakNumDays.data(), view.longestStreakFocusTime.data(),
                          view.longestStreakNumSessions.data()})
        EXPECT_EQ(field->text(), "--");

    view.currentStreak = streak(2, 600, 2);
    view.update();
    view.currentStreak.reset();
    view.update();
    EXPECT_TRUE(view.currentStreakBox->isHidden());
    EXPECT_FALSE(view.emptyStreakBox->isHidden());
    // Losing the streak only swaps the boxes; the hidden title keeps the text of the last streak.
    EXPECT_EQ(view.currentStreakTitle->text(), QStringLiteral("You've focused 2 days in a row🔥"));
}

// One entry per given value, on consecutive dates from Sunday 5 May 2024, so index 4 is Thursday 9
// May. An empty list gives no days.
std::vector<StatDaily> week(std::vector<std::int64_t> seconds)
{
    std::vector<StatDaily> days;
    const sys_days sunday = year{2024} / May / 5;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        StatDaily day;
        // The duration type is written in full because the local vector `days` hides its name
        // here.
        day.date = platform::startOfLocalDate(sunday + std::chrono::days{static_cast<int>(i)});
        day.focusSeconds = seconds[i];
        days.push_back(day);
    }
    return days;
}

TEST(FocusTimeView, ChartOrEmptyState)
{
    FocusTimeView view;
    view.resize(600, 260);
    view.show();
    EXPECT_TRUE(view.chartView->isHidden());
    EXPECT_TRUE(view.emptyLabelView->isHidden()); // nothing until the first week arrives

    // The peak of 28836 / 3600 = 8.01 hours lies just above 8, which pushes the top of the axis to
    // the next two-hour step, 10.
    view.stats = week({0, 3600, 7200, 0, 28836, 1800, 0}); // 8.01 hours on Thursday
    view.showStats();
    EXPECT_FALSE(view.chartView->isHidden());
    EXPECT_TRUE(view.emptyImageView->isHidden());
    EXPECT_EQ(view.chartTopValue(), 10);
    EXPECT_EQ(view.barValues(), chartHours(view.stats));
    EXPECT_EQ(view.dayLabels(),
              (QStringList{"AbbrSu", "AbbrM", "AbbrTu", "AbbrW", "AbbrTh", "AbbrF", "AbbrSa"}));
    EXPECT_EQ(view.hourLabels(), (QStringList{"0", "2 hrs", "4 hrs", "6 hrs", "8 hrs", "10 hrs"}));

    // Exactly 8 hours (28800 seconds) stays on its step: the top is 8, with no spare step above.
    view.stats = week({0, 0, 28800, 0, 0, 0, 0});
    view.showStats();
    EXPECT_EQ(view.chartTopValue(), 8);

    // A week without focus time shows the empty state, also after a week with some.
    view.stats = week({0, 0, 0, 0, 0, 0, 0});
    view.showStats();
    EXPECT_TRUE(view.chartView->isHidden());
    EXPECT_FALSE(view.emptyImageView->isHidden());
    EXPECT_FALSE(view.emptyLabelView->isHidden());
    // A list without any days is handled like a week of zeros.
    view.stats.clear();
    view.showStats();
    EXPECT_TRUE(view.chartView->isHidden());
}

class FocusTimeViewHistory : public test::QtTest {};

TEST_F(FocusTimeViewHistory, WeekSelectorReadsTheCalendarWeekBeforeOrThisOne)
{
    // A fixed Wednesday evening. The sample history and the view share this clock, so both mean
    // the same week whenever the test runs, and 30 days of history reach back over the whole week
    // before.
    platform::ManualClock clock(platform::fromLocalDateTime({2024, 5, 8, 18, 0, 0}));
    sample::SampleAccountOptions options;
    options.now = clock.now();
    options.daysOfHistory = 30;
    options.userId = "chart-weeks";
    sample::fillSampleAccount(options);

    FocusTimeView view;
    view.clock = &clock;
    // Connected before the first request so that no signal is missed. The count adds up over the
    // test, which is why the second wait expects 2.
    QSignalSpy shown(&view, &FocusTimeView::weekShown);
    view.weekChanged();
    ASSERT_TRUE(test::waitFor([&] { return shown.count() == 1; }));
    SessionHistory history(options.userId, true);
    EXPECT_EQ(view.stats, history.weeklyStats(clock.now()));

    view.weekSelectView->setSelectedSegment(FocusTimeView::kLastWeekSegment);
    view.weekChanged();
    ASSERT_TRUE(test::waitFor([&] { return shown.count() == 2; }));
    EXPECT_EQ(view.stats, history.weeklyStats(weekReferenceDate(0, clock.now())));
    // Checks the date without weekReferenceDate, which the line above uses for its expected value:
    // the week of 8 May starts on 5 May when counted from Sunday, so last week starts on 28 April.
    EXPECT_EQ(view.stats.front().date,
              platform::startOfLocalDate(platform::firstDateOfWeek(year{2024} / May / 8) - days{7}));
}

} // namespace
