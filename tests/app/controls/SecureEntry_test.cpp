/*
 * Drives a masked password field with key events, clipboard pastes and direct calls, and after
 * each step compares text(), which is what the field shows, with realText(), which is the password
 * behind it. The fixture shows, activates and focuses the field first, because keys and shortcuts
 * go to a focused widget. A mode change takes two calls in a fixed order, setCellSecure and then
 * secureDidSet, which eyeClicked wraps. The last test uses a bare field to check the state before
 * an editor exists.
 */
#include "app/controls/Secure2TextFieldCell.h"

#include "support/qt/QtTestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace calmora {
namespace {

QString bullets(int n)
{
    return QString(n, QChar(0x2022));
}

class SecureEntryTest : public test::QtTest {
protected:
    SecureEntryTest()
    {
        field.show();
        QApplication::setActiveWindow(&field);
        // EXPECT, not ASSERT: a fatal assertion returns from the function with a value, which a
        // constructor cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&field));
        field.setFocus();
    }

    // The page's eye button: secure is the opposite of the button's state.
    void eyeClicked(bool on)
    {
        // secureDidSet takes no argument and works from the stored mode, so the mode has to be set
        // before it.
        field.setCellSecure(!on);
        field.secureDidSet();
    }

    Secure2TextFieldCell field;
};

TEST_F(SecureEntryTest, TypedTextShowsBulletsAndTheEyeShowsIt)
{
    QTest::keyClicks(&field, QStringLiteral("abc"));
    EXPECT_EQ(field.text(), bullets(3));
    EXPECT_EQ(field.realText(), QStringLiteral("abc"));

    // Start 1, length 1 covers the second bullet, so the Z has to replace the b of the password.
    field.setSelection(1, 1);
    QTest::keyClicks(&field, QStringLiteral("Z"));
    EXPECT_EQ(field.realText(), QStringLiteral("aZc"));

    eyeClicked(true);
    EXPECT_EQ(field.text(), QStringLiteral("aZc"));
    EXPECT_EQ(field.realText(), QStringLiteral("aZc"));
    // End drops whatever selection the switch left, so the d is appended and replaces nothing.
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClicks(&field, QStringLiteral("d")); // plain mode: the field's own editing
    eyeClicked(false);
    // Text typed in plain mode has to be taken over as the password when masking returns: four
    // characters, four bullets.
    EXPECT_EQ(field.text(), bullets(4));
    EXPECT_EQ(field.realText(), QStringLiteral("aZcd"));
}

// A page may set the mode it already has (its first secure, or a repeated click): nothing changes then.
TEST_F(SecureEntryTest, SettingTheSameModeAgainKeepsThePassword)
{
    QTest::keyClicks(&field, QStringLiteral("abc"));
    eyeClicked(false);
    eyeClicked(false);
    EXPECT_EQ(field.text(), bullets(3));
    EXPECT_EQ(field.realText(), QStringLiteral("abc"));

    eyeClicked(true);
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClicks(&field, QStringLiteral("d"));
    // The text was edited since the first switch to plain; going back to the value stored before
    // that would lose the d.
    eyeClicked(true);
    EXPECT_EQ(field.text(), QStringLiteral("abcd"));
    EXPECT_EQ(field.realText(), QStringLiteral("abcd"));
}

TEST_F(SecureEntryTest, KeysAndPasteGoThroughTheMasking)
{
    QTest::keyClicks(&field, QStringLiteral("abcd"));
    // The caret moves from 4 to 2, the deletion takes the b and leaves it at 1, and so the paste
    // below lands right after the a.
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClick(&field, Qt::Key_Backspace, Qt::ControlModifier); // a word deletion: one character
    EXPECT_EQ(field.realText(), QStringLiteral("acd"));

    QApplication::clipboard()->setText(QStringLiteral("x\ty\n"));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.realText(), QStringLiteral("axycd"));
    EXPECT_EQ(field.text(), bullets(5));

    // The paste dropped the tab and the newline and left the caret at 3, so the c and d behind it
    // go.
    field.deleteToEndOfLine();
    EXPECT_EQ(field.realText(), QStringLiteral("axy"));
    field.deleteToMark();
    EXPECT_EQ(field.realText(), QStringLiteral("axy"));
}

TEST_F(SecureEntryTest, EditsOutsideTheMaskingCannotSplitBulletsFromThePassword)
{
    QTest::keyClicks(&field, QStringLiteral("secret"));
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier); // cut
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier); // undo
    EXPECT_EQ(field.text(), bullets(6));
    EXPECT_EQ(field.realText(), QStringLiteral("secret"));

    field.insert(QStringLiteral("zz")); // the line edit's own editing, as a middle-click paste does
    EXPECT_EQ(field.text(), bullets(6));
    EXPECT_EQ(field.realText(), QStringLiteral("secret"));
    EXPECT_FALSE(field.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(field.acceptDrops());

    // Sent straight to the field, the event arrives although input methods are disabled, and its
    // commit string has to reach the password as a key would.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00E9"));
    QApplication::sendEvent(&field, &composed);
    EXPECT_EQ(field.realText(), QStringLiteral("secret\u00E9"));
    EXPECT_EQ(field.text(), bullets(7));
}

TEST_F(SecureEntryTest, CompareModePrintsLengthsNeverThePassword)
{
    field.setSecure(false);
    field.setCompare(true);
    // Capturing starts after the modes are set, so the expected output is one line per typed key,
    // with counts only.
    testing::internal::CaptureStdout();
    QTest::keyClicks(&field, QStringLiteral("pw"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "rawString=1 characters, string=1 characters\nrawString=2 characters, string=2 characters\n");
    EXPECT_EQ(field.text(), QStringLiteral("pw"));
}

TEST(Secure2TextFieldCell, BeforeAnyEditingThereIsNoPassword)
{
    Secure2TextFieldCell field;
    EXPECT_EQ(field.realText(), QString());
    EXPECT_EQ(field.editor(), nullptr);

    field.setText(QStringLiteral("shown"));
    field.setCellSecure(false);
    field.secureDidSet(); // no editor: the shown value empties
    EXPECT_EQ(field.text(), QString());

    field.setAccessibilityValue(42); // not text: nothing
    EXPECT_EQ(field.editor(), nullptr);
    // The spy is attached before the value is set: six characters have to arrive as one change,
    // not six.
    QSignalSpy changed(&field, &QLineEdit::textChanged);
    field.setAccessibilityValue(QStringLiteral("abc de"));
    EXPECT_NE(field.editor(), nullptr);
    EXPECT_EQ(field.text(), bullets(6));
    EXPECT_EQ(field.realText(), QStringLiteral("abc de"));
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace calmora
