#pragma once

#include <QString>

#include <optional>

namespace calmora {

// The rules of the password editor, on two texts and a selection, apart from any widget.
//
// In tracking mode (secure or compare set) the person's text is kept in rawString and the editor shows
// its masked form: one bullet per character in secure mode, the text itself in compare mode. Characters
// are user-perceived characters (extended grapheme clusters), so "é" written as e + U+0301, an emoji
// sequence or a flag pair is one bullet and goes with one backspace. Each edit changes rawString and
// gives the new shown text and selection; the shown text is always the masked form of rawString, so the
// two cannot drift apart. Outside tracking mode the editor edits its shown text itself.
class SecureTextMasking {
public:
    // A shown text with its selection, in UTF-16 positions of the shown text.
    struct Shown {
        QString text;
        qsizetype selectionStart = 0;
        qsizetype selectionLength = 0;
    };

    QString rawString;
    bool secure = true;
    bool compare = false;

    bool tracking() const { return secure || compare; }
    // With compare set the text itself, otherwise one bullet (U+2022) per character.
    QString maskedForm(const QString& text) const;
    // The text without Unicode controls (Cc: tab, line feed, ...) and format characters (Cf: zero-width
    // joiner, soft hyphen, byte-order mark, ...).
    static QString stripControlCharacters(const QString& text);
    static qsizetype characterCount(const QString& text);

    // The editing commands in tracking mode, given what the editor shows. Each returns the new shown
    // state, or nothing when the command changes nothing.
    std::optional<Shown> insertText(const Shown& current, const QString& text);
    std::optional<Shown> paste(const Shown& current, const std::optional<QString>& pasteboard);
    std::optional<Shown> deleteSelection(const Shown& current);
    std::optional<Shown> deleteForward(const Shown& current);
    std::optional<Shown> deleteBackward(const Shown& current);
    std::optional<Shown> deleteToEndOfLine(const Shown& current);
    std::optional<Shown> deleteToBeginningOfLine(const Shown& current);

    // Replaces rawString; the whole shown text becomes its masked form (secure) or the text (plain).
    Shown setRawString(const QString& text);
    // After secure changed: turning it on takes the shown (plain) text as rawString and masks it; turning
    // it off shows rawString. The selection is kept where it fits. Nothing when secure is what the shown
    // text already follows: the bullets of a password set secure again are not a new password.
    std::optional<Shown> applySecure(const Shown& current);

private:
    // The current selection in characters of rawString; nothing when a non-empty selection reaches past
    // the end of rawString (something changed the shown text behind the editor's back).
    struct Range {
        qsizetype start;
        qsizetype length;
    };
    Range characterSelection(const Shown& current) const;
    // Replaces the characters [start, start + length) of rawString by the text; the caret goes after it.
    Shown replace(qsizetype start, qsizetype length, const QString& text);
    Shown shownWithCaretAt(qsizetype rawOffset) const;

    // Whether the shown text is the masked form of rawString (true) or the plain text (false), as the last
    // change of mode or of rawString left it.
    bool m_shownSecure = true;
};

} // namespace calmora
