/*
 * Runs the sign-in page, from typed fields to the main pages. signIn checks the form, logs out the
 * current user and sends the requests in the background; signInAnswered then shows the error, or
 * stores the user and starts the profile refresh, whose success leads to showMainPagesAfterSignIn.
 * The m_signingIn flag spans the requests and keeps both the button and the Enter key from
 * starting a second sign-in. The WeChat path is separate and only opens an address in the browser.
 */
#include "screens/account/LoginViewController.h"

#include "app/controls/GreenButton.h"
#include "app/controls/Secure2TextFieldCell.h"
#include "app/controls/SecureToggleButton.h"
#include "app/controls/StyleTextField.h"
#include "app/threads/RunThen.h"
#include "network/ServerRequest.h"
#include "records/User.h"
#include "screens/account/AccountForms.h"
#include "screens/account/AccountNavigation.h"
#include "screens/account/AccountPageLook.h"
#include "screens/account/AccountSignIn.h"
#include "screens/account/WechatSignInAddress.h"
#include "screens/common/MainWindowHost.h"
#include "screens/common/PageDialogs.h"
#include "screens/common/WechatSignInWindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>

namespace calmora {

LoginViewController::LoginViewController(QWidget* parent) : NSNavigationController(parent)
{
    buildInterface();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kFocusDelayMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The page may have been hidden, or the field destroyed, in the 300 ms since the timer
        // started.
        if (isVisible() && emailField)
            emailField->setFocus(Qt::OtherFocusReason);
    });
}

// Creates the widgets in the order they appear from top to bottom, then sets the tab order and the
// click connections. The text-change connections wait for viewDidLoad.
void LoginViewController::buildInterface()
{
    QVBoxLayout* column = centredColumn(this, 400);
    column->addWidget(makeTitle(tr("Welcome back"), this));
    column->addSpacing(8);
    column->addWidget(makeSubtitle(tr("Sign in to pick up your focus sessions and streaks."), this));
    column->addSpacing(32);

    column->addWidget(makeFieldLabel(tr("Email"), this));
    column->addSpacing(8);
    emailField = new StyleTextField(this);
    emailField->setObjectName(QStringLiteral("Email"));
    emailField->setAccessibleName(tr("Email"));
    emailField->setPlaceholderText(tr("you@example.com"));
    emailField->setMinimumHeight(44);
    column->addWidget(emailField);
    column->addSpacing(20);

    column->addWidget(makeFieldLabel(tr("Password"), this));
    column->addSpacing(8);
    // The entry is just a pair of pointers; the page owns both widgets through Qt's parent chain
    // and keeps them in QPointers, which become null if a widget is destroyed.
    const PasswordEntry entry = makePasswordEntry(tr("Your password"), this);
    passwordField = entry.field;
    passwordField->setAccessibleName(tr("Password"));
    passwordVisibilityButton = entry.eye;
    column->addWidget(passwordField);

    errorField = makeErrorLabel(this);
    errorField->setObjectName(QStringLiteral("LoginError"));
    column->addSpacing(12);
    column->addWidget(errorField);
    column->addSpacing(12);

    auto* options = new QHBoxLayout;
    rememberMeButton = new QCheckBox(tr("Remember me"), this);
    rememberMeButton->setObjectName(QStringLiteral("RememberMe"));
    rememberMeButton->setChecked(true);
    styleCheckBox(rememberMeButton);
    options->addWidget(rememberMeButton);
    options->addStretch(1);
    recoverPasswordButton = makeLinkButton(tr("Forgot password?"), this);
    recoverPasswordButton->setObjectName(QStringLiteral("RecoverPassword"));
    options->addWidget(recoverPasswordButton);
    column->addLayout(options);
    column->addSpacing(24);

    loginButton = new GreenButton(tr("Sign in"), this);
    loginButton->setObjectName(QStringLiteral("SignIn"));
    column->addWidget(loginButton);

    // The WeChat sign-in: kept, though the page never shows it.
    wechatLoginBox = new QFrame(this);
    wechatLoginBox->setObjectName(QStringLiteral("wechatLoginBox"));
    auto* wechatLayout = new QVBoxLayout(wechatLoginBox);
    wechatLayout->setContentsMargins(0, 16, 0, 0);
    wechatLoginButton = new QPushButton(tr("Sign in with WeChat"), wechatLoginBox);
    wechatLoginButton->setObjectName(QStringLiteral("WeChatSignIn"));
    wechatLayout->addWidget(wechatLoginButton);
    column->addWidget(wechatLoginBox);
    column->addSpacing(28);

    signupButton = makeLinkButton(tr("Sign up"), this);
    signupButton->setObjectName(QStringLiteral("SignUp"));
    column->addLayout(linkLine(new QLabel(tr("Don't have an account?"), this), signupButton));

    // Each call links one pair, so the calls must follow one another as a chain. The order runs
    // through the eye button and the options before the sign-in button; a widget added to the form
    // needs its own link here.
    setTabOrder(emailField, passwordField);
    setTabOrder(passwordField, passwordVisibilityButton);
    setTabOrder(passwordVisibilityButton, rememberMeButton);
    setTabOrder(rememberMeButton, recoverPasswordButton);
    setTabOrder(recoverPasswordButton, loginButton);
    setTabOrder(loginButton, signupButton);

    connect(loginButton, &QPushButton::clicked, this, &LoginViewController::signIn);
    connect(signupButton, &QPushButton::clicked, this, &LoginViewController::signupButtonClicked);
    connect(recoverPasswordButton, &QPushButton::clicked, this,
            &LoginViewController::recoverPasswordButtonClicked);
    connect(wechatLoginButton, &QPushButton::clicked, this, &LoginViewController::openWeChatLogin);
    connect(passwordVisibilityButton, &QAbstractButton::clicked, this,
            &LoginViewController::passwordVisibilityButtonClicked);
    // Enter in the e-mail field moves on to the password; Enter in the password field signs in.
    connect(emailField, &QLineEdit::returnPressed, this, [this] {
        if (passwordField)
            passwordField->setFocus(Qt::OtherFocusReason);
    });
    connect(passwordField, &QLineEdit::returnPressed, this, &LoginViewController::signIn);
}

// Hiding the box hides the WeChat button inside it too. The final update sets the button's first
// state: with both fields empty the check gives a message, so the button starts disabled.
void LoginViewController::viewDidLoad()
{
    errorField->hide();
    connect(emailField, &QLineEdit::textChanged, this, &LoginViewController::updateLoginButton);
    connect(passwordField, &QLineEdit::textChanged, this, &LoginViewController::updateLoginButton);
    wechatLoginBox->hide();
    updateLoginButton();
}

// Starting the timer again restarts the full delay, so each appearance gives the e-mail field
// focus once.
void LoginViewController::viewDidAppear()
{
    m_timer->start();
}

// Keeps a pending timeout from moving the focus after the page has gone from view.
void LoginViewController::viewWillDisappear()
{
    m_timer->stop();
}

// The form check and the request both read the password here, so they see the same characters
// whether or not the field is masked. It is empty once the field is gone.
QString LoginViewController::password() const
{
    return passwordField ? passwordField->realText() : QString();
}

void LoginViewController::updateLoginButton()
{
    if (!loginButton || !emailField)
        return;
    // A sign-in under way keeps the button off, whatever is typed meanwhile.
    loginButton->setEnabled(!m_signingIn && !validateLoginFields(emailField->text(), password()));
}

void LoginViewController::showError(const QString& text)
{
    errorField->setText(text);
    errorField->show();
}

// Enter in the password field arrives here even while the button is disabled, so the guard and the
// form check are repeated. For example, Enter with an e-mail typed but no password shows the
// empty-password message and sends nothing.
void LoginViewController::signIn()
{
    if (m_signingIn || !emailField || !passwordField)
        return;
    const QString email = emailField->text();
    const QString typedPassword = password();
    if (const auto message = validateLoginFields(email, typedPassword)) {
        showError(message->text());
        return;
    }
    errorField->hide();
    // Read now and carried along to the answer, so changing the box while the requests run has no
    // effect on this sign-in.
    const bool remember = rememberMeButton && rememberMeButton->isChecked();
    loginButton->setEnabled(false);
    // From here until signInAnswered clears it, typing cannot enable the button again through
    // updateLoginButton.
    m_signingIn = true;

    // Logged out before the requests are sent, so a failed sign-in does not bring the earlier user
    // back.
    User::current()->logout();
    // The first function blocks on the network, so it works on its own string copies and touches
    // no widget. The second receives the answer and updates the page.
    app::runThen(
        this,
        [client = ServerRequest::shared(), email = email.toStdString(),
         password = typedPassword.toStdString()] {
            return signInAtIdentityService(*client, email, password);
        },
        [this, remember](const IdentitySignIn& answer) { signInAnswered(answer, remember); });
}

// Clears the flag first, on success and failure alike; otherwise signIn would return early from
// then on.
void LoginViewController::signInAnswered(const IdentitySignIn& answer, bool remember)
{
    m_signingIn = false;
    if (answer.failedStep) {
        showError(accountErrorText(answer.error));
        loginButton->setEnabled(true);
        return;
    }
    // Both optionals are filled when no step failed, which makes dereferencing them valid after
    // the check above.
    storeSignedInUser(*answer.token, *answer.profile, remember);
    // Must follow storeSignedInUser, because the refresh and the message to the helper both use
    // User::current().
    refreshProfileThenTellHelper(this, false, [this] { showMainPagesAfterSignIn(); });
    loginButton->setEnabled(true);
}

// Inside the main window, the host updates its account view and sidebar before switching pages.
// With no host, the page's own container is sent to "Home" instead.
void LoginViewController::showMainPagesAfterSignIn()
{
    if (auto* host = mainWindowHost(this)) {
        host->refreshAccountView();
        host->showSidebar(true);
        host->showMainPages();
        return;
    }
    replaceAllPages(this, QStringLiteral("Home"));
}

void LoginViewController::signupButtonClicked()
{
    replaceAllPages(this, QStringLiteral("Signup"));
}

void LoginViewController::recoverPasswordButtonClicked()
{
    replaceAllPages(this, QStringLiteral("RecoverPassword"));
}

void LoginViewController::passwordVisibilityButtonClicked()
{
    showPasswordAsEyeSays(passwordField, passwordVisibilityButton);
}

// begin() opens the attempt and gives the state that goes into the address. If no address can be
// made or the browser does not open, the attempt is cancelled so that it does not stay pending;
// otherwise it is left open for the callback.
void LoginViewController::openWeChatLogin()
{
    const std::string state = WechatSignInWindow::shared().begin();
    const auto address = wechatSignInAddress(ServerRequest::shared()->settings(), state);
    if (!address) {
        WechatSignInWindow::shared().cancel();
        return;
    }
    if (pageDialogs().openUrl(*address))
        std::cout << "default browser was successfully opened" << std::endl;
    else
        WechatSignInWindow::shared().cancel();
}

} // namespace calmora
