/*
 * Tests the styled controls one at a time: layout rectangles, segment clicks, focus colours and
 * editing notifications, icons that follow a state, and a two-row language list. Geometry is
 * compared with exact numbers, icons by the pixels they render, and behaviour by sending mouse,
 * key and focus events. The focus tests share a fixture because they need an active window and a
 * second widget that can take the focus away.
 */
#include "app/controls/ControlImages.h"
#include "app/controls/SecureTextField.h"
#include "app/controls/SecureToggleButton.h"
#include "app/controls/SelectLanguageViewController.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/controls/StyleSegmentedControl.h"
#include "app/controls/StyleTextField.h"
#include "app/controls/StyleTextFieldCell.h"
#include "app/controls/WebsiteButton.h"
#include "app/style/Palette.h"

#include "support/qt/QtTestEnvironment.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace calmora {
namespace {

QFont pixelFont(int size)
{
    QFont font;
    // A size in pixels keeps the expected rectangles independent of the screen's resolution; a
    // point size would not.
    font.setPixelSize(size);
    return font;
}

bool showsImage(const QIcon& shown, const QString& name)
{
    // QIcon has no comparison, so both icons are rendered at the same size. The common format
    // matters because images of different formats can compare unequal even when they look alike.
    const auto image = [](const QIcon& icon) {
        return icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    return image(shown) == image(controlImage(name));
}

TEST(StyleTextFieldCell, CentresABandOfTheFontSizePlusFour)
{
    // The band is 16 + 4 = 20 high, so (40 - 20) / 2 = 10 is left above it. In the second case it
    // is 14 high and starts at 100 + (30 - 14) / 2 = 108; x and width stay as given.
    EXPECT_EQ(StyleTextFieldCell::centeredRect(QRectF(0, 0, 200, 40), pixelFont(16)), QRectF(0, 10, 200, 20));
    EXPECT_EQ(StyleTextFieldCell::centeredRect(QRectF(5, 100, 80, 30), pixelFont(10)),
              QRectF(5, 108, 80, 14));
    // With no font there is no band to compute, and the whole rectangle comes back.
    EXPECT_EQ(StyleTextFieldCell::centeredRect(QRectF(0, 0, 200, 40), std::nullopt), QRectF(0, 0, 200, 40));
}

TEST(StyleSegmentedCell, SegmentsSitSideBySideEightApart)
{
    // A margin of 3 on each side leaves 30 - 6 = 24 for the height. Each segment starts 8 after
    // the end of the one before: 3 + 40 + 8 = 51, then 51 + 60 + 8 = 119.
    const QList<QRectF> rects = StyleSegmentedCell::segmentRects({40, 60, 50}, 30);
    EXPECT_EQ(rects, (QList<QRectF>{{3, 3, 40, 24}, {51, 3, 60, 24}, {119, 3, 50, 24}}));
    EXPECT_TRUE(StyleSegmentedCell::segmentRects({}, 30).isEmpty());
}

TEST(StyleSegmentedControl, ClickSelectsTheSegmentUnderThePointer)
{
    StyleSegmentedControl control;
    control.setSegmentCount(3);
    for (int i = 0; i < 3; ++i)
        control.setWidth(i, 40);
    // No layout sizes the control, so it takes its own hint before the clicks are placed. With
    // widths of 40 the segments start at 3, 51 and 99.
    control.resize(control.sizeHint());
    QSignalSpy changed(&control, &StyleSegmentedControl::selectedSegmentChanged);
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(60, 15)); // second segment: x 51 to 91
    // 47 lies between the end of the first segment at 43 and the start of the second at 51. Such a
    // click neither clears the selection nor signals, so the count stays at 1.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(47, 15)); // the gap between segments
    EXPECT_EQ(control.selectedSegment(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(StylePopupButtonCell, TitleKeepsClearOfTheArrow)
{
    StylePopupButtonCell popup;
    // 132 - 96 = 36 pixels of the width are kept out of the title.
    EXPECT_EQ(popup.titleRect(QRect(0, 0, 132, 30)).width(), 96);
}

class FocusTest : public test::QtTest {
protected:
    FocusTest()
    {
        // The layout belongs to the window and makes it the parent of both fields, so the raw
        // pointers below are never deleted by the fixture.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other = new QLineEdit); // first in the focus chain: it has focus at the start
        layout->addWidget(field = new StyleTextField);
        // Each notification is kept in order, so the tests can check how often the field reported
        // as well as what.
        field->onFocusChange = [this](bool focused) {
            told.append(focused);
        };
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QColor textColour() const { return field->palette().color(QPalette::Text); }

    QWidget window;
    StyleTextField* field;
    QLineEdit* other;
    QList<bool> told;
};

TEST_F(FocusTest, FieldShowsTheFocusColourUntilItsEditingEnds)
{
    field->setFocusTextColor(Qt::yellow);
    field->setText(QStringLiteral("Work"));
    // The focus colour is set but not used yet: an unfocused field shows its normal white.
    EXPECT_EQ(textColour(), QColor(Qt::white));

    field->setFocus(Qt::TabFocusReason); // tabbing in selects all: the caret goes after the text
    EXPECT_EQ(told, QList<bool>{true});
    EXPECT_EQ(textColour(), QColor(Qt::yellow));
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), 4);

    // The colour follows the editing and not the focus: after Return the text is white again
    // although hasFocus() is still true.
    QTest::keyClick(field, Qt::Key_Return); // ends the editing, the field keeps focus
    EXPECT_EQ(told, (QList<bool>{true, false}));
    EXPECT_EQ(textColour(), QColor(Qt::white));
    ASSERT_TRUE(field->hasFocus());

    other->setFocus(); // losing focus: told false as it resigns and again as its editing ends
    EXPECT_EQ(told, (QList<bool>{true, false, false, false}));
    EXPECT_EQ(textColour(), QColor(Qt::white));
}

// Focus that comes back from the field's own menu or from another window finds the editing as it was left,
// so the menu's Copy copies what was selected.
TEST_F(FocusTest, MenusAndOtherWindowsLeaveTheCaretAndSelectionAlone)
{
    field->setFocusTextColor(Qt::yellow);
    field->setText(QStringLiteral("Work hard"));
    field->setFocus(Qt::MouseFocusReason);
    field->setSelection(0, 4);
    // Drops the notification from taking the focus above, so the isEmpty check at the end covers
    // just the window change and the menu.
    told.clear();

    // A second top-level window takes the activation away and gives it back, which moves the focus
    // without the user leaving the field.
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(field->selectedText(), QStringLiteral("Work"));

    QApplication::clipboard()->clear();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    // The call has to return while the menu is still open, since the next line looks for it as the
    // active popup.
    QApplication::sendEvent(field, &menuEvent);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* copy = nullptr;
    for (QAction* action : menu->actions()) {
        // Matched by its beginning, because Qt can append the shortcut to the label. The text is
        // the English one, so this needs English to be the installed language.
        if (action->text().startsWith(QStringLiteral("&Copy")))
            copy = action;
    }
    ASSERT_NE(copy, nullptr);
    // A click at the action's place, unlike trigger(), also closes the menu and sends the focus
    // back to the field, which is the path under test.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Work"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("Work"));

    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(told.isEmpty()) << "the editing never ended";
    EXPECT_EQ(textColour(), QColor(Qt::yellow));
}

TEST(StyleTextField, PlaceholderIsGreyEvenWhenNoneIsSet)
{
    StyleTextField field;
    EXPECT_EQ(field.placeholderText(), QString());
    // The grey has to be in the palette from construction; setting it along with a placeholder
    // text would leave a field without one in the default colour.
    EXPECT_EQ(field.palette().color(QPalette::PlaceholderText), Palette::secondaryText());
}

TEST(StyleTextField, HeightHintDoesNotGrowWithTheField)
{
    StyleTextField field;
    field.setMinimumHeight(44);
    // Taken before the resize. The minimum height of 44 decides the hint, and centring the text in
    // a field 200 high must not feed back into it, or a layout would give the field more height
    // each time it asks.
    const QSize hint = field.sizeHint();
    field.resize(300, 200); // the text is centred in the taller field
    EXPECT_EQ(field.sizeHint(), hint);
    EXPECT_EQ(hint.height(), 44);
}

TEST(StyleTextField, TrailingInsetStaysFreeOfTextAcrossResizes)
{
    StyleTextField field;
    field.setTrailingInset(32);
    field.resize(240, 44);
    // 12 is the field's own right margin and the inset comes on top. Both have to survive a
    // resize, which changes the vertical centring and may set the margins anew.
    EXPECT_EQ(field.textMargins().right(), 12 + 32);
    field.resize(300, 60);
    EXPECT_EQ(field.textMargins().right(), 12 + 32);
}

TEST(SecureToggleButton, ImageFollowsTheState)
{
    SecureToggleButton button;
    EXPECT_TRUE(showsImage(button.icon(), QStringLiteral("eye-off")));
    button.setState(true);
    EXPECT_TRUE(showsImage(button.icon(), QStringLiteral("eye-on")));
    // The click flips the state that setState(true) left, so the button ends up off; the image has
    // to follow both ways of changing it.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.state());
    EXPECT_TRUE(showsImage(button.icon(), QStringLiteral("eye-off")));
}

TEST(SecureTextField, EyeButtonSwitchesTheBulletsAndItsOwnImage)
{
    SecureTextField field;
    SecureToggleButton eye;
    // Linking the button does not reveal anything: the field stays in Password mode until the
    // first click, and each click then flips it.
    field.setVisibilityButton(&eye);
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    eye.click();
    EXPECT_EQ(field.echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(showsImage(eye.icon(), QStringLiteral("eye-on")));
    eye.click();
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
}

TEST(WebsiteButton, ImageIsChosenByTheStateWhenConfigured)
{
    WebsiteButton on(WebsiteButtonType::category, 3);
    EXPECT_EQ(on.geometry(), QRect(0, 0, 80, 24));
    EXPECT_EQ(on.nImageView(), nullptr);
    // Has to come before configure, which picks the image by the state it finds at that moment.
    on.setChecked(true);
    on.configure(QStringLiteral("Social"));
    ASSERT_NE(on.nImageView(), nullptr);
    EXPECT_TRUE(showsImage(QIcon(on.nImageView()->pixmap()), QStringLiteral("block")));
    EXPECT_EQ(on.nTitleView()->text(), QStringLiteral("Social"));
    // The height given by the constructor is kept after the image and title are filled in.
    EXPECT_EQ(on.height(), 24);
    EXPECT_EQ(on.nTitleView()->x(), 36);

    WebsiteButton off(WebsiteButtonType::website, 0);
    off.configure(QStringLiteral("example.com"));
    EXPECT_TRUE(showsImage(QIcon(off.nImageView()->pixmap()), QStringLiteral("radio_button_unchecked")));
    off.click(); // a click flips the state; the image stays until configured again
    EXPECT_TRUE(off.isChecked());

    // Without arguments the button has type none and index -1, and its title view already exists,
    // whereas the image view is null until configure.
    WebsiteButton plain;
    EXPECT_EQ(plain.websiteButtonType(), WebsiteButtonType::none);
    EXPECT_EQ(plain.index(), -1);
    EXPECT_NE(plain.nTitleView(), nullptr);
}

TEST(SelectLanguageViewController, TwoRowsEnglishFirst)
{
    SelectLanguageViewController languages;
    EXPECT_EQ(languages.numberOfRows(), 2);
    // Read through the table's own model, so the rows on display are checked and not just the
    // reported count.
    const QAbstractItemModel* rows = languages.tableView()->model();
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("EN"));
    EXPECT_EQ(rows->index(1, 0).data().toString(), QStringLiteral("ZH"));
}

} // namespace
} // namespace calmora
