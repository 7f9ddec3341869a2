/*
 * Checks the masking logic without any widget. An edit takes a Shown (visible text, selection
 * start, selection length), updates rawString and returns the new Shown, or nothing when it has no
 * effect. A table runs single edits in secure mode and checks that raw text, bullets and caret
 * still agree; the later tests cover typed sequences, mode switches and compare mode. Positions in
 * bullets count whole characters while positions in plain text count UTF-16 units, which is why
 * accents, emoji and flags appear throughout.
 */
#include "app/controls/SecureTextMasking.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace calmora {
namespace {

using Shown = SecureTextMasking::Shown;

// Two UTF-16 units that form one character, so masked it is one bullet.
const QString e_acute = QStringLiteral("e\u0301");
// Five UTF-16 units (two, one, two) that have to count as one character. The UTF-8 bytes are
// escaped because the joiner would be invisible in the source.
const QString emoji =
    QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"); // woman + ZWJ + laptop
// A thumbs-up with a skin tone: typed keys keep it whole (a joiner, being a format character, is stripped).
const QString thumbsUp = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
// Two code points of two UTF-16 units each; deleting or replacing only one of them would leave
// half a flag.
const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"); // regional indicators C N

QString bullets(int n)
{
    return QString(n, QChar(0x2022));
}

// Types text one piece at a time at the caret, as the editor does for each key.
Shown type(SecureTextMasking& masking, Shown shown, const QStringList& pieces)
{
    // A refused edit returns nothing; value_or then keeps the last Shown, so the next piece goes
    // in at the same caret.
    for (const QString& piece : pieces)
        shown = masking.insertText(shown, piece).value_or(shown);
    return shown;
}

// One row of the table: raw is loaded into a new masking object, edit runs on before, and the
// result is compared with rawAfter and caretAfter.
struct EditCase {
    const char* name;
    QString raw;
    // Given by hand and not derived from raw, so a row can also pass more bullets than raw has
    // characters.
    Shown before; // on the masked form of raw
    std::function<std::optional<Shown>(SecureTextMasking&, const Shown&)> edit;
    // An empty optional is not the same as an empty string, which would mean that the edit deleted
    // everything.
    std::optional<QString> rawAfter; // nothing: the edit changes nothing
    qsizetype caretAfter = 0;
};

TEST(SecureTextMasking, EditsInSecureModeKeepBulletsAndRawTextTogether)
{
    using M = SecureTextMasking;
    // The numbers after the bullets are selection start and length: {bullets(3), 1, 1} on "abc"
    // selects the b, so inserting Z gives "aZc" with the caret behind it at 2. The last two rows
    // show four bullets for a raw text of two characters. A selection from 1 to 4 reaches past the
    // end and is refused, while a bare caret at 4 is taken as the end, giving "abz" and caret 3.
    const EditCase cases[] = {
        {"replace the middle",
         "abc",
         {bullets(3), 1, 1},
         [](M& m, const Shown& s) { return m.insertText(s, "Z"); },
         QStringLiteral("aZc"),
         2},
        {"insert in the middle",
         "ac",
         {bullets(2), 1, 0},
         [](M& m, const Shown& s) { return m.insertText(s, "b"); },
         QStringLiteral("abc"),
         2},
        {"paste strips controls",
         "ab",
         {bullets(2), 2, 0},
         [](M& m, const Shown& s) { return m.paste(s, QStringLiteral("x\ty\n")); },
         QStringLiteral("abxy"),
         4},
        {"paste strips format characters",
         "",
         {QString(), 0, 0},
         [](M& m, const Shown& s) { return m.paste(s, QStringLiteral("a\u200Db\u00AD\uFEFF")); },
         QStringLiteral("ab"),
         2},
        {"empty pasteboard",
         "ab",
         {bullets(2), 1, 0},
         [](M& m, const Shown& s) { return m.paste(s, std::nullopt); },
         std::nullopt},
        {"backspace at the start",
         "ab",
         {bullets(2), 0, 0},
         [](M& m, const Shown& s) { return m.deleteBackward(s); },
         std::nullopt},
        {"backspace",
         "abc",
         {bullets(3), 2, 0},
         [](M& m, const Shown& s) { return m.deleteBackward(s); },
         QStringLiteral("ac"),
         1},
        {"backspace a selection",
         "abcd",
         {bullets(4), 1, 2},
         [](M& m, const Shown& s) { return m.deleteBackward(s); },
         QStringLiteral("ad"),
         1},
        {"forward delete at the end",
         "ab",
         {bullets(2), 2, 0},
         [](M& m, const Shown& s) { return m.deleteForward(s); },
         std::nullopt},
        {"forward delete",
         "abc",
         {bullets(3), 0, 0},
         [](M& m, const Shown& s) { return m.deleteForward(s); },
         QStringLiteral("bc"),
         0},
        {"delete with nothing selected",
         "abc",
         {bullets(3), 1, 0},
         [](M& m, const Shown& s) { return m.deleteSelection(s); },
         std::nullopt},
        {"delete the selection",
         "abc",
         {bullets(3), 0, 2},
         [](M& m, const Shown& s) { return m.deleteSelection(s); },
         QStringLiteral("c"),
         0},
        {"to the end of the line",
         "abcd",
         {bullets(4), 2, 0},
         [](M& m, const Shown& s) { return m.deleteToEndOfLine(s); },
         QStringLiteral("ab"),
         2},
        {"to the beginning of the line",
         "abcd",
         {bullets(4), 2, 0},
         [](M& m, const Shown& s) { return m.deleteToBeginningOfLine(s); },
         QStringLiteral("cd"),
         0},
        {"to the beginning at the start",
         "abcd",
         {bullets(4), 0, 0},
         [](M& m, const Shown& s) { return m.deleteToBeginningOfLine(s); },
         std::nullopt},
        {"a combining accent is one character",
         "a" + e_acute,
         {bullets(2), 2, 0},
         [](M& m, const Shown& s) { return m.deleteBackward(s); },
         QStringLiteral("a"),
         1},
        {"an emoji sequence is one character",
         emoji + "b",
         {bullets(2), 0, 0},
         [](M& m, const Shown& s) { return m.deleteForward(s); },
         QStringLiteral("b"),
         0},
        {"a flag is one character",
         "a" + flag,
         {bullets(2), 1, 1},
         [](M& m, const Shown& s) { return m.insertText(s, "z"); },
         QStringLiteral("az"),
         2},
        {"a selection past the end changes nothing",
         "ab",
         {bullets(4), 1, 3},
         [](M& m, const Shown& s) { return m.insertText(s, "z"); },
         std::nullopt},
        {"an insertion past the end appends",
         "ab",
         {bullets(4), 4, 0},
         [](M& m, const Shown& s) { return m.insertText(s, "z"); },
         QStringLiteral("abz"),
         3},
    };
    for (const EditCase& c : cases) {
        // A new object for each row, so no row sees the text of another. The mode is left alone:
        // the rows expect bullets, so they rely on secure being the initial mode.
        SecureTextMasking masking;
        masking.rawString = c.raw;
        const std::optional<Shown> after = c.edit(masking, c.before);
        // A refused edit has to do both: return nothing and leave rawString as it was. The row
        // ends here because there is no result to look into.
        if (!c.rawAfter) {
            EXPECT_FALSE(after.has_value()) << c.name;
            EXPECT_EQ(masking.rawString, c.raw) << c.name;
            continue;
        }
        // Fatal, because the checks below dereference the result; the rows after a failing one are
        // then not run.
        ASSERT_TRUE(after.has_value()) << c.name;
        EXPECT_EQ(masking.rawString, *c.rawAfter) << c.name;
        // Counted in characters, not with size(): an e with a combining accent has size 2 but gets
        // one bullet.
        EXPECT_EQ(after->text, bullets(static_cast<int>(SecureTextMasking::characterCount(*c.rawAfter))))
            << c.name;
        EXPECT_EQ(after->selectionStart, c.caretAfter) << c.name;
        // Whatever was selected before, the edit leaves a bare caret.
        EXPECT_EQ(after->selectionLength, 0) << c.name;
    }
}

TEST(SecureTextMasking, TypedClustersShowOneBulletEach)
{
    SecureTextMasking masking;
    // The accent arrives as its own key after the letter and joins it.
    const Shown shown = type(masking, {}, {"a", "e", "\u0301", thumbsUp, flag});
    // The raw text is 11 UTF-16 units long (1 + 2 + 4 + 4), yet the caret below is 4, because in
    // secure mode it counts bullets.
    EXPECT_EQ(masking.rawString, "ae\u0301" + thumbsUp + flag);
    EXPECT_EQ(shown.text, bullets(4));
    EXPECT_EQ(shown.selectionStart, 4);
}

TEST(SecureTextMasking, SwitchingModesMovesTheTextBetweenShownAndRaw)
{
    SecureTextMasking masking;
    // Setting the flag alone converts nothing; the following applySecure call compares it with the
    // state so far and moves the text.
    masking.secure = false;
    // Plain mode: the editor edits its own text; switching to secure takes it as the raw text.
    Shown shown = *masking.applySecure({"pa" + e_acute, 1, 1}); // still plain: shows rawString
    // rawString is still empty, since no switch to secure has taken the editor's text in yet, and
    // so the text passed in is not what comes back.
    EXPECT_EQ(shown.text, QString());
    masking.secure = true;
    // The selection of length 3 covers the a, the e and its accent, counted in UTF-16 units; over
    // bullets the same selection is 2 long.
    shown = *masking.applySecure({"pa" + e_acute, 1, 3});
    EXPECT_EQ(masking.rawString, "pa" + e_acute);
    EXPECT_EQ(shown.text, bullets(3));
    EXPECT_EQ(shown.selectionStart, 1);
    EXPECT_EQ(shown.selectionLength, 2);

    masking.secure = false;
    // The way back widens the selection again: bullets 1 and 2 become units 1 to 4 of the plain
    // text.
    shown = *masking.applySecure(shown);
    EXPECT_EQ(shown.text, "pa" + e_acute);
    EXPECT_EQ(shown.selectionStart, 1);
    EXPECT_EQ(shown.selectionLength, 3); // "a" and "e" with its accent

    masking.secure = true;
    // Replaces the whole value and returns it as the current mode shows it, with no applySecure
    // call needed.
    EXPECT_EQ(masking.setRawString("my pw").text, bullets(5));
    masking.secure = false;
    EXPECT_EQ(masking.setRawString("my pw").text, QStringLiteral("my pw"));
}

TEST(SecureTextMasking, CompareModeShowsTheRawText)
{
    SecureTextMasking masking;
    // With secure off and compare on, insertText still has to keep rawString in step, but what it
    // returns is readable text instead of bullets.
    masking.secure = false;
    masking.compare = true;
    const Shown shown = type(masking, {}, {"a", "b"});
    EXPECT_EQ(shown.text, QStringLiteral("ab"));
    EXPECT_EQ(masking.rawString, QStringLiteral("ab"));
}

} // namespace
} // namespace calmora
