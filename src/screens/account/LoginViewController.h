#pragma once

#include "app/navigation/NSNavigationController.h"

#include <QPointer>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace calmora {

class GreenButton;
class Secure2TextFieldCell;
class SecureToggleButton;
class StyleTextField;
struct IdentitySignIn;

// The page "Login": signs a person in with e-mail and password, optionally remembers them across starts,
// tells the helper and shows the main pages. Links to "Signup" and "RecoverPassword".
class LoginViewController : public NSNavigationController {
    Q_OBJECT
public:
    explicit LoginViewController(QWidget* parent = nullptr);

    QPointer<StyleTextField> emailField;
    QPointer<Secure2TextFieldCell> passwordField;
    QPointer<SecureToggleButton> passwordVisibilityButton;
    QPointer<QLabel> errorField;
    QPointer<GreenButton> loginButton;
    QPointer<QCheckBox> rememberMeButton;
    QPointer<QPushButton> signupButton;
    QPointer<QPushButton> recoverPasswordButton;
    QPointer<QFrame> wechatLoginBox;
    QPointer<QPushButton> wechatLoginButton;

    // How long after the page appears the e-mail field takes the keyboard focus.
    static constexpr int kFocusDelayMs = 300;

    // The login button is enabled exactly while the form passes its checks.
    void updateLoginButton();
    // The password sign-in (the button, or Enter in the password field).
    void signIn();
    // Opens the WeChat QR sign-in in the browser; the program's URL callback completes it.
    void openWeChatLogin();
    // A sign-in is under way (from its start until its requests have answered).
    bool isSigningIn() const { return m_signingIn; }

    void signupButtonClicked();
    void recoverPasswordButtonClicked();
    void passwordVisibilityButtonClicked();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    void buildInterface();
    QString password() const;
    void showError(const QString& text);
    void signInAnswered(const IdentitySignIn& answer, bool remember);
    void showMainPagesAfterSignIn();

    QTimer* m_timer = nullptr;
    bool m_signingIn = false;
};

} // namespace calmora
