/*
 * A line edit that, while secure or compare is set, passes typing, pasting and deleting to
 * SecureTextMasking and displays what comes back. In that tracking mode the handlers call an
 * editing command, edit picks the tracked or the plain way, and show writes the result. A text
 * change that did not come through show is reverted to m_expectedText by the textChanged slot, so
 * shown text and rawString stay in step. Outside tracking mode the line edit does its own editing.
 */
#include "app/controls/SecureTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

#include <iostream>

namespace calmora {

SecureTextView::SecureTextView(QWidget* parent) : StyleTextField(parent)
{
    setDragEnabled(false);
    updateInputMethods();
    connect(this, &QLineEdit::textChanged, this, &SecureTextView::putBackUnroutedChange);
}

// Changes the rules and the input handling only; the text on screen follows when applySecure is
// called.
void SecureTextView::setSecure(bool secure)
{
    m_masking.secure = secure;
    updateInputMethods();
}

void SecureTextView::setCompare(bool compare)
{
    m_masking.compare = compare;
    updateInputMethods();
}

// Composing text and dropping it would edit the bullets behind the rules' back.
void SecureTextView::updateInputMethods()
{
    setAttribute(Qt::WA_InputMethodEnabled, !m_masking.tracking());
    setAcceptDrops(!m_masking.tracking());
}

SecureTextMasking::Shown SecureTextView::current() const
{
    // selectionStart is -1 without a selection, so the cursor position stands in for it.
    const qsizetype start = hasSelectedText() ? selectionStart() : cursorPosition();
    return {text(), start, hasSelectedText() ? selectionLength() : 0};
}

void SecureTextView::show(const std::optional<SecureTextMasking::Shown>& shown)
{
    if (!shown)
        return;
    // setText emits textChanged at once, and the flag keeps putBackUnroutedChange from acting on
    // this change.
    m_showing = true;
    m_expectedText = shown->text;
    setText(shown->text);
    // Selection and cursor come after setText, which clears the one and moves the other to the
    // end.
    if (shown->selectionLength > 0)
        setSelection(static_cast<int>(shown->selectionStart), static_cast<int>(shown->selectionLength));
    else
        setCursorPosition(static_cast<int>(shown->selectionStart));
    m_showing = false;
    logCompare();
    // setText does not emit textEdited, so listeners are told here. This also happens for
    // setRawString and for an applySecure that changed the mode.
    emit textEdited(text());
}

void SecureTextView::putBackUnroutedChange()
{
    if (m_showing || !m_masking.tracking() || text() == m_expectedText)
        return;
    // The setText below emits textChanged again, and the flag stops that nested call.
    m_showing = true;
    setText(m_expectedText);
    m_showing = false;
}

// A tracked command that returns nothing leaves text, selection and listeners untouched.
void SecureTextView::edit(const std::function<std::optional<SecureTextMasking::Shown>()>& tracked,
                          const std::function<void()>& plain)
{
    if (m_masking.tracking())
        show(tracked());
    else
        plain();
}

void SecureTextView::setRawString(const QString& text)
{
    show(m_masking.setRawString(text));
}

void SecureTextView::applySecure()
{
    const SecureTextMasking::Shown before = current();
    updateInputMethods();
    show(m_masking.applySecure(before));
}

void SecureTextView::logCompare() const
{
    if (!m_masking.compare)
        return;
    // Writes the two lengths, not the texts.
    std::cout << "rawString=" << SecureTextMasking::characterCount(m_masking.rawString)
              << " characters, string=" << SecureTextMasking::characterCount(text()) << " characters"
              << std::endl;
}

void SecureTextView::insertText(const QString& typed)
{
    // Stripped before the branch because the plain way inserts directly, without the masking
    // rules.
    const QString stripped = stripControlCharacters(typed);
    edit([&] { return m_masking.insertText(current(), stripped); }, [&] { insert(stripped); });
}

void SecureTextView::pasteText()
{
    const QString clipboard = QApplication::clipboard()->text();
    // A clipboard without text gives a null string. Passing it on as no pasteboard keeps the
    // selection, which an empty string would delete.
    const std::optional<QString> pasteboard = clipboard.isNull() ? std::nullopt : std::optional(clipboard);
    edit([&] { return m_masking.paste(current(), pasteboard); }, [&] { paste(); });
}

void SecureTextView::deleteSelection()
{
    edit([&] { return m_masking.deleteSelection(current()); }, [&] { del(); });
}

void SecureTextView::deleteForward()
{
    edit([&] { return m_masking.deleteForward(current()); }, [&] { del(); });
}

void SecureTextView::deleteBackward()
{
    edit([&] { return m_masking.deleteBackward(current()); }, [&] { backspace(); });
}

void SecureTextView::deleteToEndOfLine()
{
    edit([&] { return m_masking.deleteToEndOfLine(current()); },
         [&] {
             // Selecting up to the end lets a single del() remove it all.
             end(true);
             del();
         });
}

void SecureTextView::deleteToBeginningOfLine()
{
    edit([&] { return m_masking.deleteToBeginningOfLine(current()); },
         [&] {
             home(true);
             del();
         });
}

void SecureTextView::keyPressEvent(QKeyEvent* event)
{
    // Word deletions remove one character in every mode.
    if (event->matches(QKeySequence::DeleteStartOfWord))
        return deleteWordBackward();
    // Both word checks come before the tracking test so that they hold for plain editing too.
    if (event->matches(QKeySequence::DeleteEndOfWord))
        return deleteWordForward();
    if (!m_masking.tracking())
        return StyleTextField::keyPressEvent(event);

    if (event->matches(QKeySequence::Paste))
        return pasteText();
    // Accepted without effect: these commands would make the line edit change its shown text
    // without rawString.
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
        event->matches(QKeySequence::Redo))
        return event->accept();
    if (event->matches(QKeySequence::Delete))
        return deleteForward();
    // Tested by key and not by shortcut, so Backspace with a modifier that matched nothing above
    // still removes one character.
    if (event->key() == Qt::Key_Backspace)
        return deleteBackward();
    if (event->matches(QKeySequence::DeleteEndOfLine))
        return deleteToEndOfLine();
    if (event->matches(QKeySequence::DeleteCompleteLine))
        return deleteToBeginningOfLine();

    // With Ctrl, Meta or Alt held the key is a shortcut, so any text it carries is not typed in.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    const QString typed = stripControlCharacters(event->text());
    if (!command && !typed.isEmpty())
        return insertText(typed);
    // Moving, selecting, copying, Return: the line edit's own; anything that would edit is put back.
    StyleTextField::keyPressEvent(event);
}

void SecureTextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_masking.tracking())
        return StyleTextField::inputMethodEvent(event);
    // Only committed text counts; what is still being composed is not shown.
    if (!event->commitString().isEmpty())
        insertText(event->commitString());
    event->accept();
}

void SecureTextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_masking.tracking())
        return StyleTextField::contextMenuEvent(event);
    // The line edit's standard menu offers cut, delete and undo, which would work on the shown
    // text alone, so this one has only commands that keep rawString right.
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* pasteAction = menu->addAction(tr("Paste"), this, &SecureTextView::pasteText);
    pasteAction->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu->addAction(tr("Select All"), this, &QLineEdit::selectAll);
    menu->popup(event->globalPos());
}

void SecureTextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_masking.tracking())
        return event->ignore();
    StyleTextField::dragEnterEvent(event);
}

void SecureTextView::dropEvent(QDropEvent* event)
{
    // A drop would insert straight into the shown text, past rawString.
    if (m_masking.tracking())
        return event->ignore();
    StyleTextField::dropEvent(event);
}

} // namespace calmora
