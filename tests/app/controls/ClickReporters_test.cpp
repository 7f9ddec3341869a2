/*
 * Checks that boxes, tables and outlines pass mouse clicks on to their delegate, and that a
 * delegate deleted in the meantime is no longer called. One recording page plays the delegate for
 * the three kinds of control and keeps what it was told in lists. The tests send clicks to real
 * widgets and then compare those lists with the expected box or row numbers.
 */
#include "app/controls/BtOutlineView.h"
#include "app/controls/NSClickRowTableView.h"
#include "app/controls/ScheduleItemBox.h"

#include "support/qt/QtTestEnvironment.h"

#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace calmora {
namespace {

// A page standing in for the ones that serve the click reporters.
class RecordingPage : public QObject,
                      public NSClickableBoxDelegate,
                      public NSClickRowTableViewDelegate,
                      public BtOutlineViewDelegate {
public:
    void boxClicked(NSClickableBox* box) override { boxes.append(box); }
    void clickRow(int row) override { rows.append(row); }
    void clickRow(BtOutlineView* outline, int row) override
    {
        outlines.append(outline);
        rows.append(row);
    }

    // The lists keep repeated calls, so a click reported twice fails a test just as a lost one
    // does.
    QList<NSClickableBox*> boxes;
    QList<BtOutlineView*> outlines;
    QList<int> rows;
};

// The parent owns the model, so passing the view makes the model go away with it.
QStandardItemModel* threeRows(QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    for (const char* name : {"Work", "Social", "News"})
        model->appendRow(new QStandardItem(QString::fromLatin1(name)));
    return model;
}

TEST(ClickReporters, BoxReportsItselfOnlyToALivingDelegate)
{
    ScheduleItemBox box;
    box.resize(100, 40);
    QTest::mouseClick(&box, Qt::LeftButton); // no delegate yet: nothing to report to
    auto page = std::make_unique<RecordingPage>();
    box.setDelegate(page.get());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(50, 20));
    ASSERT_EQ(page->boxes.size(), 1);
    EXPECT_EQ(page->boxes.first(), &box);

    // The page dies while the box still has it as delegate, with no setDelegate(nullptr) in
    // between; the box itself has to notice.
    page.reset();
    EXPECT_EQ(box.delegate(), nullptr);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(50, 20)); // must not reach the deleted page
}

TEST(ClickReporters, TableReportsTheRowUnderThePointerAndSelectsWithoutADelegate)
{
    NSClickRowTableView table;
    table.setModel(threeRows(&table));
    table.resize(200, 300);
    RecordingPage page;
    table.setClickRowDelegate(&page);
    table.show();

    // Mouse events of an item view arrive at its viewport, and visualRect gives positions in the
    // viewport's coordinates.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(1, 0)).center());
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(10, 290)); // below the last row
    // A single entry proves two things: the click on index 1 gave row 1, and the one at y 290 was
    // not reported as some row or as -1.
    EXPECT_EQ(page.rows, QList<int>{1});

    auto gone = std::make_unique<RecordingPage>();
    table.setClickRowDelegate(gone.get());
    gone.reset();
    // Row 2 differs from the row clicked before, so the check below cannot pass on the selection
    // left by the first click.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(2, 0)).center());
    EXPECT_EQ(table.currentIndex().row(), 2); // the table's own selection still happens
}

// The outline reports the position among the visible rows, not the row within the parent: with
// Work expanded, Social has model row 1 but is shown as row 3.
TEST(ClickReporters, OutlineCountsTheRowsShown)
{
    BtOutlineView outline;
    auto* model = threeRows(&outline);
    model->item(0)->appendRow(new QStandardItem(QStringLiteral("Mail")));
    model->item(0)->appendRow(new QStandardItem(QStringLiteral("Chat")));
    outline.setModel(model);
    // Expanding comes after the children are in the model; with Work collapsed, Social would be
    // shown as row 1 and the two ways of counting would agree.
    outline.expandAll();
    outline.resize(200, 300);
    RecordingPage page;
    outline.setClickRowDelegate(&page);
    outline.show();

    const QModelIndex social = model->index(1, 0);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(social).center());
    EXPECT_EQ(page.rows, QList<int>{3}); // Work, Mail, Chat above it
    EXPECT_EQ(page.outlines, QList<BtOutlineView*>{&outline});
}

} // namespace
} // namespace calmora
