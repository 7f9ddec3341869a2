#pragma once

#include "app/navigation/NSNavigationController.h"

#include <QPointer>

class QPushButton;

namespace calmora {

class GreenButton;
class StyleTextField;

// The page "RecoverPassword": asks the identity service to send a password-reset e-mail and says so when
// the request was taken. Links back to "Login".
class RecoverPasswordViewController : public NSNavigationController {
    Q_OBJECT
public:
    explicit RecoverPasswordViewController(QWidget* parent = nullptr);

    QPointer<StyleTextField> emailTextField;
    QPointer<GreenButton> continueButton;
    QPointer<QPushButton> returnToLoginButton;

    // Sends the reset request for the typed address.
    void requestPasswordReset();
    void returnToLoginButtonClicked();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    void updateContinueButton();
};

} // namespace calmora
