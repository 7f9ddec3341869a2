#pragma once

#include "app/controls/SecureTextMasking.h"
#include "app/controls/StyleTextField.h"

#include <functional>
#include <optional>

namespace calmora {

// The password editor. In Qt a text field and its field editor are one line edit, so this is the styled
// field that edits through the masking rules (SecureTextMasking): with secure set it keeps the typed
// text in rawString and shows one bullet per character; with secure and compare clear it is a plain field.
//
// While it tracks, every edit goes through the rules: typing, input-method commits, paste (the context
// menu offers only paste and select all), the delete keys. Cut, undo, redo and dropping text are refused,
// and any other change of the shown text (a middle-click paste, say) is put back, so the bullets and
// rawString never disagree. Every change of the shown text emits textChanged.
class SecureTextView : public StyleTextField {
    Q_OBJECT
public:
    explicit SecureTextView(QWidget* parent = nullptr);

    const QString& rawString() const { return m_masking.rawString; }
    bool secure() const { return m_masking.secure; }
    void setSecure(bool secure);
    bool compare() const { return m_masking.compare; }
    void setCompare(bool compare);

    // Replaces rawString and the whole shown text (bullets in secure mode).
    void setRawString(const QString& text);
    // Brings the shown text in line with secure after it changed (see SecureTextMasking::applySecure).
    void applySecure();
    // With compare set: prints the lengths of both texts (never the texts: one of them is a password).
    void logCompare() const;
    static QString stripControlCharacters(const QString& text)
    {
        return SecureTextMasking::stripControlCharacters(text);
    }

    // The editing commands, also reachable from the keyboard.
    void insertText(const QString& text);
    void pasteText();
    void deleteSelection();
    void deleteForward();
    void deleteBackward();
    void deleteWordForward() { deleteForward(); }
    void deleteWordBackward() { deleteBackward(); }
    void deleteToEndOfLine();
    void deleteToBeginningOfLine();
    void deleteToEndOfParagraph() { deleteToEndOfLine(); }
    void deleteToBeginningOfParagraph() { deleteToBeginningOfLine(); }
    void deleteToMark() {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    SecureTextMasking::Shown current() const;
    // Shows an edit's result; nothing for an edit that changed nothing.
    void show(const std::optional<SecureTextMasking::Shown>& shown);
    // Without tracking, runs the base line edit's own command instead.
    void edit(const std::function<std::optional<SecureTextMasking::Shown>()>& tracked,
              const std::function<void()>& plain);
    void putBackUnroutedChange();
    void updateInputMethods();

    SecureTextMasking m_masking;
    QString m_expectedText; // the shown text the rules last produced
    bool m_showing = false;
};

} // namespace calmora
