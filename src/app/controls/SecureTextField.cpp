/*
 * Switches a password line edit between bullets and plain text by the checked state of its eye
 * button, changing icon and echo mode together.
 */
#include "app/controls/SecureTextField.h"

#include "app/controls/ControlImages.h"

namespace calmora {

SecureTextField::SecureTextField(QWidget* parent) : StyleTextField(parent)
{
    setEchoMode(QLineEdit::Password);
}

void SecureTextField::setVisibilityButton(QAbstractButton* button)
{
    // Without this, a replaced button would go on switching the field.
    if (m_visibilityButton)
        disconnect(m_visibilityButton, nullptr, this, nullptr);
    m_visibilityButton = button;
    if (button)
        connect(button, &QAbstractButton::clicked, this, [this, button] { visibilityButtonClicked(button); });
}

void SecureTextField::toggleVisibility(QAbstractButton* sender)
{
    if (!sender)
        return;
    // A checkable button flips before it emits clicked, so this is already the new state.
    const bool visible = sender->isChecked();
    sender->setIcon(controlImage(visible ? QStringLiteral("eye-on") : QStringLiteral("eye-off")));
    setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
}

} // namespace calmora
