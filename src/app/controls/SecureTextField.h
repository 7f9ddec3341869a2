#pragma once

#include "app/controls/StyleTextField.h"

#include <QAbstractButton>
#include <QPointer>

namespace calmora {

// A password field in the look of StyleTextField whose own eye button switches the bullets off and on.
class SecureTextField : public StyleTextField {
    Q_OBJECT
public:
    explicit SecureTextField(QWidget* parent = nullptr);

    QAbstractButton* visibilityButton() const { return m_visibilityButton; }
    void setVisibilityButton(QAbstractButton* button);

    // The clicked eye button on: the text shows and the button shows "eye-on"; off: bullets and "eye-off".
    void toggleVisibility(QAbstractButton* sender);
    void visibilityButtonClicked(QAbstractButton* sender) { toggleVisibility(sender); }

private:
    QPointer<QAbstractButton> m_visibilityButton;
};

} // namespace calmora
