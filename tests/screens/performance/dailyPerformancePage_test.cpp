// The daily performance page offscreen, on a real history file in a temporary base folder.
#include "PerformanceTestSupport.h"

#include "app/controls/CircleView.h"
#include "app/style/Palette.h"
#include "screens/performance/DailyPerformanceViewController.h"
#include "screens/performance/PerformanceViews.h"
#include "screens/performance/ShareViewController.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

namespace calmora {
namespace {

using namespace std::chrono_literals;

// Checks what the daily performance page makes of a session history: its rows, brackets, bars,
// labels and Share button. A test signs a user in and writes sessions before the page is shown,
// waits until the page reports that it is loaded, and then compares the page's items with the cell
// widgets set into its table. Sessions are placed relative to the start of the current day, so the
// expectations hold on any date. The last test pushes pages by hand, because there the stack
// beneath the page is what matters.
class DailyPerformancePageTest : public test::PerformancePageTest {
protected:
    // Waiting for isLoaded keeps the event loop running until the rows are filled. A timeout is
    // only recorded as a failure, so the page is returned even then.
    DailyPerformanceViewController& showPage()
    {
        auto& page = show<DailyPerformanceViewController>(QStringLiteral("DailyPerformance"));
        EXPECT_TRUE(test::waitFor([&] { return page.isLoaded(); }));
        return page;
    }

    // Cells are index widgets on column 0. The result is null while a row has no widget, which the
    // scrolling test relies on.
    static QWidget* rowView(DailyPerformanceViewController& page, int row)
    {
        return page.tableView->indexWidget(page.tableView->model()->index(row, 0));
    }

    static platform::TimePoint today() { return platform::startOfLocalDay(platform::systemClock().now()); }
};

TEST_F(DailyPerformancePageTest, WithoutHistoryOnlyTheSentenceAndADisabledShareButton)
{
    test::signIn("nobody");
    auto& page = showPage();
    EXPECT_EQ(page.tableView->model()->rowCount(), 0);
    auto* sentence = page.findChild<QLabel*>(QStringLiteral("headerText"));
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->text(), DailyPerformanceViewController::tr("You haven't focused yet, start today!"));
    ASSERT_TRUE(page.shareButton);
    EXPECT_FALSE(page.shareButton->isEnabled());
}

TEST_F(DailyPerformancePageTest, TheDaysOfARunAreFilledAndBracketed)
{
    test::signIn("u1");
    test::HistoryWriter writer("u1");
    // One minute past midnight keeps the start on today's date, whatever the hour at which the
    // test runs.
    writer.add(today() + 1min, 30min);                           // today: 0.5 h
    writer.add(platform::addLocalDays(today(), -1) + 8h, 90min); // yesterday: 1.5 h
    writer.add(platform::addLocalDays(today(), -3) + 8h, 1h);    // a single day after a gap
    auto& page = showPage();

    // Today, yesterday, the empty day and the day three back: a gap takes a row of its own.
    ASSERT_EQ(page.items.size(), 4u);
    EXPECT_EQ(page.tableView->model()->rowCount(), 4);
    EXPECT_EQ(page.tableView->rowHeight(0), 26);
    EXPECT_TRUE(page.hasCurrentStreak);
    EXPECT_TRUE(page.shareButton->isEnabled());
    EXPECT_EQ(page.totalSeconds, 3 * 3600);

    struct Row {
        LineType line;
        double labelOffset;
        QString hours;
        double barWidth;
        QColor dot;
        bool labelled;
    };
    // Newest first. Bars are 30 wide per hour, so 0.5 h gives 15 and 1.5 h gives 45. The offset 13
    // is half of the row height of 26.
    const std::vector<Row> expected = {
        {LineType::textbegin, 13, "0.5 hr", 15, Palette::yellow(), true},
        {LineType::textend, -13, "1.5 hrs", 45, Palette::yellow(), true},
        {LineType::none, 0, "", 0, Palette::selectionBackground(), false},
        {LineType::textsingle, 0, "1.0 hr", 30, Palette::yellow(), true},
    };
    for (int i = 0; i < 4; ++i) {
        auto* cell = qobject_cast<DailyItemCell*>(rowView(page, i));
        ASSERT_TRUE(cell) << i;
        const Row& row = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(cell->findChild<PerformanceEndLine*>()->lineType, row.line) << i;
        EXPECT_EQ(cell->daysTextCenterYConstraint()->constant(), row.labelOffset) << i;
        EXPECT_EQ(cell->barWidthConstraint()->constant(), row.barWidth) << i;
        EXPECT_EQ(cell->findChild<CellText*>(QStringLiteral("hoursText"))->text(), row.hours) << i;
        EXPECT_EQ(cell->findChild<PerformanceDot*>()->color, row.dot) << i;
        auto* label = cell->findChild<CellText*>(QStringLiteral("daysText"));
        EXPECT_EQ(label->text().isEmpty(), !row.labelled) << i;
        if (row.labelled) {
            // The wording is checked in the day list tests; here it only matters that the cell
            // shows the text and highlight range computed for its own item.
            const StreakText expectedLabel = streakText(page.items[static_cast<std::size_t>(i)]);
            EXPECT_EQ(label->text(), expectedLabel.text) << i;
            EXPECT_EQ(label->highlightStart(), expectedLabel.numberStart) << i;
            EXPECT_EQ(label->highlightLength(), expectedLabel.numberLength) << i;
            EXPECT_EQ(label->highlightColor(), Palette::yellow()) << i;
        }
        // The text depends on the date of the run, so it is compared with the helper's result and
        // not with a literal.
        EXPECT_EQ(
            cell->findChild<CellText*>(QStringLiteral("dateText"))->text(),
            DailyPerformanceViewController::dailyDateText(page.items[static_cast<std::size_t>(i)].date, i));
    }
    // The two halves of a shared label meet on the line between their rows.
    auto* upper = rowView(page, 0)->findChild<CellText*>(QStringLiteral("daysText"));
    // Measured from the top of row 0, the upper label covers 13 to 39 and the lower one 26 - 13 =
    // 13 to 39 as well. Each cell clips its own copy, so together they show one label.
    auto* lower = rowView(page, 1)->findChild<CellText*>(QStringLiteral("daysText"));
    EXPECT_EQ(upper->y(), 13);
    EXPECT_EQ(lower->y(), -13);
    EXPECT_EQ(upper->height(), 26);
}

TEST_F(DailyPerformancePageTest, AYearOfDaysGetsItsRowViewsAsTheyScrollIntoSight)
{
    test::signIn("u1");
    test::HistoryWriter writer("u1");
    // Every second day from 0 to 398 back, so the history reaches past the 365 rows that are
    // listed.
    for (int day = 0; day < 400; day += 2)
        writer.add(platform::addLocalDays(today(), -day) + 9h, 45min);
    auto& page = showPage();
    ASSERT_EQ(page.items.size(), 365u);
    const int rows = page.tableView->model()->rowCount();
    EXPECT_EQ(rows, 365);
    EXPECT_FALSE(rowView(page, rows - 1)); // far below: not made yet
    QScrollBar* scroller = page.tableView->verticalScrollBar();
    // 365 rows of 26 are 9490 high. Until the range has grown, setting the value would be clamped
    // far above the last row.
    ASSERT_TRUE(test::waitFor([&] { return scroller->maximum() > 300 * 26; }));
    scroller->setValue(scroller->maximum());
    ASSERT_TRUE(test::waitFor([&] { return rowView(page, rows - 1) != nullptr; }));
    auto* last = qobject_cast<DailyItemCell*>(rowView(page, rows - 1));
    ASSERT_TRUE(last);
    // The last row lies 364 days back, an even offset, so it has a 45 minute session and its hours
    // text is not empty.
    EXPECT_EQ(last->findChild<CellText*>(QStringLiteral("hoursText"))->text(),
              DailyPerformanceViewController::hoursText(page.items.back().hours));
}

TEST_F(DailyPerformancePageTest, ShareReplacesEveryPageByTheCardAndBackPops)
{
    test::signIn("u1");
    test::HistoryWriter writer("u1");
    writer.add(today() + 1min, 30min);
    host->pushController(QStringLiteral("Share")); // a page beneath
    // Pushed directly, since show() would pop the Share page that has to stay beneath.
    host->pushController(QStringLiteral("DailyPerformance"));
    auto* page = qobject_cast<DailyPerformanceViewController*>(host->topViewController());
    ASSERT_TRUE(page && test::waitFor([&] { return page->isLoaded(); }));
    page->backButtonClicked();
    EXPECT_TRUE(qobject_cast<ShareViewController*>(host->topViewController()));

    host->pushController(QStringLiteral("DailyPerformance"));
    page = qobject_cast<DailyPerformanceViewController*>(host->topViewController());
    ASSERT_TRUE(page && test::waitFor([&] { return page->isLoaded(); }));
    page->shareButton->click();
    EXPECT_TRUE(qobject_cast<ShareViewController*>(host->topViewController()));
    // The Share page beneath would also come to the top after a mere pop or be covered by a second
    // one; a stack of one page shows that all were replaced.
    EXPECT_EQ(host->viewControllers().size(), 1);
}

} // namespace
} // namespace calmora
