#pragma once

#include "app/controls/SecureTextView.h"

#include <QVariant>

namespace calmora {

// The password field of the sign-in and sign-up pages. The page sets secure from its eye button and then
// calls secureDidSet; it reads the password with realText.
//
// The field starts with secure clear and without an editor; the editor (the masking rules) is made when
// the field first gains focus and starts in secure mode, so what is typed before the page first sets
// secure is shown as bullets. The editor then serves every editing, so the password survives from one
// editing to the next.
class Secure2TextFieldCell : public SecureTextView {
    Q_OBJECT
public:
    explicit Secure2TextFieldCell(QWidget* parent = nullptr);

    bool cellSecure() const { return m_secure; }
    void setCellSecure(bool secure) { m_secure = secure; }
    // Brings the editor and the shown text in line with cellSecure after the page changed it.
    void secureDidSet();

    // The editor, once editing has started (or a text was put in from outside); null before.
    SecureTextView* editor() { return m_hasEditor ? this : nullptr; }
    // The editor, made on first use.
    SecureTextView* fieldEditor();

    // Puts a text into the field from outside (assistive tools, tests): it becomes the password.
    // A value that is not text changes nothing.
    void setAccessibilityValue(const QVariant& value);

    // The password: empty before any editing, rawString while the editor masks, else the shown text.
    QString realText() const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_secure = false;
    bool m_hasEditor = false;
};

} // namespace calmora
