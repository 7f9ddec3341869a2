// The controls from the keyboard: each is reached with Tab, acts on its keys, and the ones the program
// paints itself show that they have the focus.
#include "app/controls/BtOutlineView.h"
#include "app/controls/GreenButton.h"
#include "app/controls/NSClickRowTableView.h"
#include "app/controls/NSClickableBox.h"
#include "app/controls/SecureToggleButton.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/controls/StyleSegmentedControl.h"
#include "app/controls/WebsiteButton.h"
#include "app/style/FocusMark.h"

#include "support/qt/QtTestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

namespace calmora {
namespace {

// A window with a text field that has the focus, and the control after it in the Tab order.
class KeyboardTest : public test::QtTest {
protected:
    // Call it once per test, before tabTo. The layout makes the window the parent of both widgets,
    // so the control is deleted with the fixture. A failed ASSERT_TRUE leaves just this function,
    // and the calling test goes on.
    void place(QWidget* control)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first = new QLineEdit);
        layout->addWidget(control);
        window.show();
        // Keyboard focus belongs to the active window, so setFocus waits until the window is
        // active; otherwise focusWidget() might not name the field.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        first->setFocus();
    }
    // Tab from the text field; true when the focus then is on the control.
    bool tabTo(QWidget* control)
    {
        // The key goes to the text field, wherever the focus is, so the result is meaningful while
        // the field still has it.
        QTest::keyClick(first, Qt::Key_Tab);
        return QApplication::focusWidget() == control;
    }

    QWidget window;
    // Null until place() creates the field, which the window then owns.
    QLineEdit* first = nullptr;
};

// One case of the painted control test. It holds a function instead of a widget because the
// parameters are set up apart from the test body, and a QWidget cannot be created before the
// QApplication.
struct PaintedControl {
    const char* name;
    std::function<QWidget*()> make;
};

class FocusMarkTest : public KeyboardTest, public ::testing::WithParamInterface<PaintedControl> {};

// Takes a picture of the control before and after Tab moves the focus to it, and counts the pixels
// that differ. Of the 160 by 40 = 6400 pixels more than 100 must change; a closed outline one
// pixel wide would change up to 396, while a change of a few pixels is not enough.
TEST_P(FocusMarkTest, TabReachesThePaintedControlAndItShowsTheFocus)
{
    QWidget* control = GetParam().make();
    // The fixed size keeps both pictures equally large, as the loop uses the bounds of the second
    // to read the first.
    control->setFixedSize(160, 40);
    place(control);
    // Taken after place(), while the text field has the focus, so the window's activation is not
    // part of the difference.
    const QImage before = control->grab().toImage();
    ASSERT_TRUE(tabTo(control));
    const QImage after = control->grab().toImage();
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, 100) << "a focus mark around the control";
}

// Each function returns a new widget without a parent; place() hands it to the window. The last
// argument turns the name into part of the test's name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Controls, FocusMarkTest,
    ::testing::Values(PaintedControl{"GreenButton",
                                     [] {
                                         return new GreenButton(QStringLiteral("Start"));
                                     }},
                      PaintedControl{"SegmentedControl",
                                     [] {
                                         auto* control = new StyleSegmentedControl;
                                         control->setSegmentCount(2);
                                         control->setWidth(0, 60);
                                         control->setWidth(1, 60);
                                         return control;
                                     }},
                      PaintedControl{"WebsiteButton",
                                     [] {
                                         auto* button = new WebsiteButton(WebsiteButtonType::website, 0);
                                         button->configure(QStringLiteral("example.com"));
                                         return button;
                                     }},
                      PaintedControl{"SecureToggleButton",
                                     [] {
                                         return new SecureToggleButton;
                                     }},
                      PaintedControl{"ClickableBox",
                                     [] {
                                         return new NSClickableBox;
                                     }},
                      PaintedControl{"FlatIconButton",
                                     [] {
                                         auto* button = new FocusMarked<QToolButton>;
                                         button->setAutoRaise(true);
                                         button->setText(QStringLiteral("x"));
                                         return button;
                                     }},
                      PaintedControl{"PopupButton",
                                     [] {
                                         auto* popup = new StylePopupButtonCell;
                                         popup->addItem(QStringLiteral("Work"));
                                         return popup;
                                     }}),
    [](const ::testing::TestParamInfo<PaintedControl>& info) { return std::string(info.param.name); });

// A page standing in for the ones that serve the click reporters.
class RecordingPage : public QObject,
                      public NSClickableBoxDelegate,
                      public NSClickRowTableViewDelegate,
                      public BtOutlineViewDelegate {
public:
    void boxClicked(NSClickableBox*) override { ++boxClicks; }
    void clickRow(int row) override { rows.append(row); }
    void clickRow(BtOutlineView*, int row) override { rows.append(row); }

    int boxClicks = 0;
    // Shared by the table and the outline, so the order of the entries tells which control
    // reported first.
    QList<int> rows;
};

// The box is reached with Tab, while the table and outline get their keys directly, without being
// shown. Both views use the same model but count differently, and the two expected 2s have
// different origins: the table's is the model row of "News", the outline's is "Social" at model
// row 1 plus the child shown above it.
TEST_F(KeyboardTest, SpaceAndEnterActOnBoxesAndTheCurrentRow)
{
    RecordingPage page;
    auto* box = new NSClickableBox;
    box->setDelegate(&page);
    place(box);
    ASSERT_TRUE(tabTo(box));
    QTest::keyClick(box, Qt::Key_Space);
    QTest::keyClick(box, Qt::Key_Return);
    // An ordinary letter must not count as a click, so three keys give two clicks.
    QTest::keyClick(box, Qt::Key_A);
    EXPECT_EQ(page.boxClicks, 2);

    // Declared before the views, so it is destroyed after them.
    QStandardItemModel model;
    for (const char* name : {"Work", "Social", "News"})
        model.appendRow(new QStandardItem(QString::fromLatin1(name)));
    model.item(0)->appendRow(new QStandardItem(QStringLiteral("example.com")));
    NSClickRowTableView table;
    table.setModel(&model);
    table.setClickRowDelegate(&page);
    table.setCurrentIndex(model.index(2, 0));
    // Qt::Key_Enter is the keypad's key and differs from Qt::Key_Return, which the box was given
    // above.
    QTest::keyClick(&table, Qt::Key_Enter);
    BtOutlineView outline;
    outline.setModel(&model);
    outline.expandAll();
    outline.setClickRowDelegate(&page);
    outline.setCurrentIndex(model.index(1, 0)); // "Social", shown below Work's child
    QTest::keyClick(&outline, Qt::Key_Space);
    EXPECT_EQ(page.rows, (QList<int>{2, 2}));
}

// Nothing is selected at first, so the first Right picks segment 0. The six keys then lead through
// 0, 1, 2, 2, 1, 0: the fourth Right stays at the last segment and sends no signal, which leaves
// five signals, and Up steps back just as Left does.
TEST_F(KeyboardTest, ArrowKeysMoveTheSegmentedControlAndStopAtItsEnds)
{
    auto* control = new StyleSegmentedControl;
    control->setSegmentCount(3);
    for (int i = 0; i < 3; ++i)
        control->setWidth(i, 40);
    place(control);
    ASSERT_TRUE(tabTo(control));
    // The spy starts after the focus has arrived, so the list holds just the changes made by the
    // keys below.
    QSignalSpy chosen(control, &StyleSegmentedControl::selectedSegmentChanged);
    for (const Qt::Key key :
         {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up})
        QTest::keyClick(control, key);
    EXPECT_EQ(control->selectedSegment(), 0);
    QList<int> segments;
    for (const auto& signal : chosen)
        segments.append(signal.at(0).toInt());
    EXPECT_EQ(segments, (QList<int>{0, 1, 2, 1, 0}));
}

// The click turns the state on while the focus stays in the text field; Space then turns it off
// again once Tab has reached the button. The order matters: tabTo sends its key to the field,
// which must still have the focus after the click.
TEST_F(KeyboardTest, EyeButtonIsATabStopThatAClickDoesNotTakeTheFocusTo)
{
    auto* eye = new SecureToggleButton;
    place(eye);
    EXPECT_EQ(eye->accessibleName(), QStringLiteral("Show password"));
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), first) << "the password field keeps the focus";
    EXPECT_TRUE(eye->state());
    ASSERT_TRUE(tabTo(eye));
    QTest::keyClick(eye, Qt::Key_Space);
    EXPECT_FALSE(eye->state());
}

} // namespace
} // namespace calmora
