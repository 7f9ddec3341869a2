#pragma once

#include "app/navigation/NSNavigationController.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace calmora {

class GreenButton;
class Secure2TextFieldCell;
class SecureToggleButton;
class StyleTextField;
struct IdentitySignIn;

// The page "Signup": creates an account from first name, last name, e-mail and password, signs it in at
// once (always remembered), tells the helper and shows the main pages. Links back to "Login".
class SignupViewController : public NSNavigationController {
    Q_OBJECT
public:
    explicit SignupViewController(QWidget* parent = nullptr);

    QPointer<StyleTextField> firstNameField;
    QPointer<StyleTextField> lastNameField;
    QPointer<StyleTextField> emailField;
    QPointer<Secure2TextFieldCell> passwordField;
    QPointer<SecureToggleButton> passwordVisibilityButton;
    QPointer<QLabel> errorMessageField;
    QPointer<GreenButton> signupButton;
    QPointer<QPushButton> loginButton;

    // The sign-up button is enabled exactly while the form passes its checks.
    void updateSignupButton();
    // The sign-up (the button, or Enter in the password field).
    void signUp();
    // A sign-up is under way (from its start until its requests have answered).
    bool isSigningUp() const { return m_signingUp; }

    void loginButtonClicked();
    void passwordVisibilityButtonClicked();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    void buildInterface();
    QString password() const;
    void showError(const QString& text);
    void signUpAnswered(const IdentitySignIn& answer);
    void showMainPagesAfterSignUp();

    bool m_signingUp = false;
};

} // namespace calmora
