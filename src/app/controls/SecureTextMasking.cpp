/*
 * Turns edits made on the shown text into edits of rawString. A bullet is one UTF-16 unit but the
 * character behind it may be several, so a position is converted from a shown offset to a
 * character number and from there to an offset in rawString. The tracking-mode edits end in
 * replace, which changes rawString and derives the new shown text and caret from it. Changing
 * secure has no effect on the shown text until applySecure runs.
 */
#include "app/controls/SecureTextMasking.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace calmora {

namespace {

const QChar kBullet(0x2022); // •

// The UTF-16 offsets where characters start, and the end of the text: one more entry than characters.
std::vector<qsizetype> characterBoundaries(const QString& text)
{
    // The leading 0 is there even for an empty text, which so counts zero characters. For e +
    // U+0301 followed by "a" the result is {0, 2, 3}: two characters.
    std::vector<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        boundaries.push_back(finder.position());
    if (boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

// How many whole characters of the text lie before a UTF-16 offset.
qsizetype charactersBefore(const QString& text, qsizetype offset)
{
    const auto boundaries = characterBoundaries(text);
    // upper_bound finds the first boundary beyond the offset, and the entry before it starts the
    // character that holds the offset. With {0, 2, 3}, offset 2 gives 1, and offset 1, inside the
    // first character, rounds down to 0.
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), offset);
    return std::max<qsizetype>(0, (after - boundaries.begin()) - 1);
}

// The UTF-16 offset of the start of a character (the end of the text past the last one).
qsizetype offsetOfCharacter(const QString& text, qsizetype character)
{
    const auto boundaries = characterBoundaries(text);
    const auto index = std::clamp<qsizetype>(character, 0, static_cast<qsizetype>(boundaries.size()) - 1);
    return boundaries[static_cast<std::size_t>(index)];
}

} // namespace

QString SecureTextMasking::maskedForm(const QString& text) const
{
    return compare ? text : QString(characterCount(text), kBullet);
}

QString SecureTextMasking::stripControlCharacters(const QString& text)
{
    QString stripped;
    stripped.reserve(text.size());
    // Works on whole code points, because the halves of a surrogate pair have no useful category
    // of their own.
    for (const char32_t scalar : text.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        stripped += QString::fromUcs4(&scalar, 1);
    }
    return stripped;
}

qsizetype SecureTextMasking::characterCount(const QString& text)
{
    return static_cast<qsizetype>(characterBoundaries(text).size()) - 1;
}

SecureTextMasking::Range SecureTextMasking::characterSelection(const Shown& current) const
{
    const qsizetype start = charactersBefore(current.text, current.selectionStart);
    const qsizetype end = charactersBefore(current.text, current.selectionStart + current.selectionLength);
    return {start, end - start};
}

SecureTextMasking::Shown SecureTextMasking::shownWithCaretAt(qsizetype rawOffset) const
{
    const QString shown = maskedForm(rawString);
    // The caret travels as a character number, the one measure that rawString and its bullets
    // share.
    const qsizetype caret = offsetOfCharacter(shown, charactersBefore(rawString, rawOffset));
    return {shown, caret, 0};
}

SecureTextMasking::Shown SecureTextMasking::replace(qsizetype start, qsizetype length, const QString& text)
{
    const qsizetype from = offsetOfCharacter(rawString, start);
    const qsizetype to = offsetOfCharacter(rawString, start + length);
    rawString.replace(from, to - from, text);
    // Counted in the new rawString, since inserted text can merge with its neighbour. Adding
    // U+0301 after "e" gives offset 2, which is still character 1, so the caret stands after the
    // single bullet.
    return shownWithCaretAt(from + text.size());
}

std::optional<SecureTextMasking::Shown> SecureTextMasking::insertText(const Shown& current,
                                                                      const QString& text)
{
    const QString stripped = stripControlCharacters(text);
    const Range selection = characterSelection(current);
    const qsizetype count = characterCount(rawString);
    if (selection.length > 0) {
        if (selection.start + selection.length > count)
            return std::nullopt;
        return replace(selection.start, selection.length, stripped);
    }
    // A bare caret past the end of rawString is pulled back to it and the text is appended,
    // whereas a selection reaching past the end is refused above.
    return replace(std::min(selection.start, count), 0, stripped);
}

std::optional<SecureTextMasking::Shown> SecureTextMasking::paste(const Shown& current,
                                                                 const std::optional<QString>& pasteboard)
{
    // No pasteboard text changes nothing, but an empty string goes on and removes the selection.
    if (!pasteboard)
        return std::nullopt;
    return insertText(current, *pasteboard);
}

std::optional<SecureTextMasking::Shown> SecureTextMasking::deleteSelection(const Shown& current)
{
    const Range selection = characterSelection(current);
    if (selection.length == 0 || selection.start + selection.length > characterCount(rawString))
        return std::nullopt;
    return replace(selection.start, selection.length, {});
}

std::optional<SecureTextMasking::Shown> SecureTextMasking::deleteForward(const Shown& current)
{
    const Range selection = characterSelection(current);
    if (selection.length > 0)
        return deleteSelection(current);
    // At the end there is no character to the right to remove.
    if (selection.start >= characterCount(rawString))
        return std::nullopt;
    return replace(selection.start, 1, {});
}

std::optional<SecureTextMasking::Shown> SecureTextMasking::deleteBackward(const Shown& current)
{
    const Range selection = characterSelection(current);
    if (selection.length > 0)
        return deleteSelection(current);
    if (selection.start == 0 || selection.start > characterCount(rawString))
        return std::nullopt;
    // Removes the whole character before the caret, however many UTF-16 units it takes.
    return replace(selection.start - 1, 1, {});
}

std::optional<SecureTextMasking::Shown> SecureTextMasking::deleteToEndOfLine(const Shown& current)
{
    // Only the start of the selection counts: everything from there to the end goes, selected or
    // not.
    const qsizetype start = characterSelection(current).start;
    const qsizetype count = characterCount(rawString);
    if (start >= count)
        return std::nullopt;
    return replace(start, count - start, {});
}

std::optional<SecureTextMasking::Shown> SecureTextMasking::deleteToBeginningOfLine(const Shown& current)
{
    // Characters before the selection go; the selected ones stay.
    const qsizetype start = std::min(characterSelection(current).start, characterCount(rawString));
    if (start == 0)
        return std::nullopt;
    return replace(0, start, {});
}

SecureTextMasking::Shown SecureTextMasking::setRawString(const QString& text)
{
    rawString = text;
    // Records the mode this text is shown in, so that applySecure with the same mode does nothing.
    m_shownSecure = secure;
    const QString shown = secure ? maskedForm(text) : text;
    return {shown, shown.size(), 0};
}

std::optional<SecureTextMasking::Shown> SecureTextMasking::applySecure(const Shown& current)
{
    // Without this check, masking twice would take the bullets on screen as the new rawString.
    if (secure == m_shownSecure)
        return std::nullopt;
    m_shownSecure = secure;
    // Plain editing changes only the shown text, so rawString may be out of date and must be
    // refreshed before the masked form is built from it.
    if (secure)
        rawString = current.text;
    Shown next{secure ? maskedForm(rawString) : rawString, 0, 0};
    // The remembered selection, in characters, on the new text.
    const Range selection = characterSelection(current);
    // With "a" selected after a two-unit "é", offsets 2 to 3 become characters 1 to 2, and on the
    // bullets offset 1 with length 1.
    next.selectionStart = offsetOfCharacter(next.text, selection.start);
    next.selectionLength =
        offsetOfCharacter(next.text, selection.start + selection.length) - next.selectionStart;
    return next;
}

} // namespace calmora
