/*
 * Builds the sign-up form, checks it and takes a new account through to the main pages. Edits and
 * the start of a sign-up both go through validateSignupFields, the first to set the button and the
 * second to get a message to show. signUp sends the request with app::runThen, and signUpAnswered
 * picks the next page from the step that failed, if one did. m_signingUp spans the time between
 * the two and blocks a second start.
 */
#include "screens/account/SignupViewController.h"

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
#include "screens/common/MainWindowHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace calmora {

namespace {

// The object name is a fixed identifier, while the accessible name is the translated text passed
// by the caller. The parent owns the returned field.
StyleTextField* makeField(const QString& identifier, const QString& name, const QString& placeholder,
                          QWidget* parent)
{
    auto* field = new StyleTextField(parent);
    field->setObjectName(identifier);
    field->setAccessibleName(name);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(44);
    return field;
}

} // namespace

SignupViewController::SignupViewController(QWidget* parent) : NSNavigationController(parent)
{
    buildInterface();
}

void SignupViewController::buildInterface()
{
    QVBoxLayout* column = centredColumn(this, 440);
    column->addWidget(makeTitle(tr("Create your account"), this));
    column->addSpacing(8);
    column->addWidget(makeSubtitle(tr("Start turning screen time into focused time."), this));
    column->addSpacing(32);

    auto* names = new QHBoxLayout;
    names->setSpacing(16);
    auto* first = new QVBoxLayout;
    first->setSpacing(8);
    first->addWidget(makeFieldLabel(tr("First name"), this));
    firstNameField = makeField(QStringLiteral("FirstName"), tr("First name"), QString(), this);
    first->addWidget(firstNameField);
    auto* last = new QVBoxLayout;
    last->setSpacing(8);
    last->addWidget(makeFieldLabel(tr("Last name"), this));
    lastNameField = makeField(QStringLiteral("LastName"), tr("Last name"), QString(), this);
    last->addWidget(lastNameField);
    names->addLayout(first);
    names->addLayout(last);
    column->addLayout(names);
    column->addSpacing(20);

    column->addWidget(makeFieldLabel(tr("Email"), this));
    column->addSpacing(8);
    emailField = makeField(QStringLiteral("Email"), tr("Email"), tr("you@example.com"), this);
    column->addWidget(emailField);
    column->addSpacing(20);

    column->addWidget(makeFieldLabel(tr("Password"), this));
    column->addSpacing(8);
    // The helper returns the field together with its eye button. The field alone is added to the
    // column here; the eye is kept for its click handler and the tab order.
    const PasswordEntry entry = makePasswordEntry(tr("At least 8 characters"), this);
    passwordField = entry.field;
    passwordField->setAccessibleName(tr("Password"));
    passwordVisibilityButton = entry.eye;
    column->addWidget(passwordField);

    errorMessageField = makeErrorLabel(this);
    errorMessageField->setObjectName(QStringLiteral("SignupError"));
    column->addSpacing(12);
    column->addWidget(errorMessageField);
    column->addSpacing(16);

    signupButton = new GreenButton(tr("Sign up"), this);
    signupButton->setObjectName(QStringLiteral("SignUp"));
    column->addWidget(signupButton);
    column->addSpacing(28);

    loginButton = makeLinkButton(tr("Log in"), this);
    loginButton->setObjectName(QStringLiteral("LogIn"));
    column->addLayout(linkLine(new QLabel(tr("Already have an account?"), this), loginButton));

    // Each call places its second widget right after its first, so the pairs must stay in this
    // order to form one chain: names, email, password, eye, sign-up, log-in. A new field has to be
    // linked into both neighbouring pairs.
    setTabOrder(firstNameField, lastNameField);
    setTabOrder(lastNameField, emailField);
    setTabOrder(emailField, passwordField);
    setTabOrder(passwordField, passwordVisibilityButton);
    setTabOrder(passwordVisibilityButton, signupButton);
    setTabOrder(signupButton, loginButton);

    connect(signupButton, &QPushButton::clicked, this, &SignupViewController::signUp);
    connect(loginButton, &QPushButton::clicked, this, &SignupViewController::loginButtonClicked);
    connect(passwordVisibilityButton, &QAbstractButton::clicked, this,
            &SignupViewController::passwordVisibilityButtonClicked);
    // Enter moves from field to field; in the password field it signs up.
    const auto moveOn = [this](StyleTextField* from, QWidget* to) {
        // The target is held in a QPointer, so Enter does nothing if that widget has been
        // destroyed.
        connect(from, &QLineEdit::returnPressed, this, [to = QPointer<QWidget>(to)] {
            if (to)
                to->setFocus(Qt::OtherFocusReason);
        });
    };
    moveOn(firstNameField, lastNameField);
    moveOn(lastNameField, emailField);
    moveOn(emailField, passwordField);
    connect(passwordField, &QLineEdit::returnPressed, this, &SignupViewController::signUp);
}

void SignupViewController::viewDidLoad()
{
    // The list is spelled as QLineEdit* because the password field has another class than the
    // other three, and textChanged belongs to their common base.
    for (QLineEdit* field :
         std::initializer_list<QLineEdit*>{firstNameField, lastNameField, emailField, passwordField})
        connect(field, &QLineEdit::textChanged, this, &SignupViewController::updateSignupButton);
    errorMessageField->hide();
    passwordVisibilityButton->setChecked(false);
    // The button starts off without running the check; the first edit in a connected field runs
    // updateSignupButton and sets it from the form.
    signupButton->setEnabled(false);
}

void SignupViewController::viewDidAppear()
{
    if (isVisible() && firstNameField)
        firstNameField->setFocus(Qt::OtherFocusReason);
}

// Reads realText() rather than text(), so that checks and request use the value the password field
// reports as its real one, whether or not it is being shown. A field that is gone gives an empty
// string.
QString SignupViewController::password() const
{
    return passwordField ? passwordField->realText() : QString();
}

// validateSignupFields returns a message for a form it rejects and nothing for one it accepts, so
// the negated result means "valid". With a valid form and m_signingUp true, the button still stays
// off.
void SignupViewController::updateSignupButton()
{
    if (!signupButton)
        return;
    // A sign-up under way keeps the button off, whatever is typed meanwhile.
    signupButton->setEnabled(
        !m_signingUp &&
        !validateSignupFields(firstNameField->text(), lastNameField->text(), emailField->text(), password()));
}

void SignupViewController::showError(const QString& text)
{
    errorMessageField->setText(text);
    errorMessageField->show();
}

// Enter in the password field calls this directly, whatever the state of the button, so the method
// repeats both conditions itself. For example, Enter on a form that fails its check shows the
// message and returns before the flag is set, the current user is logged out or a request is made.
void SignupViewController::signUp()
{
    if (m_signingUp)
        return;
    const QString firstName = firstNameField->text();
    const QString lastName = lastNameField->text();
    const QString email = emailField->text();
    const QString typedPassword = password();
    if (const auto message = validateSignupFields(firstName, lastName, email, typedPassword)) {
        showError(message->text());
        return;
    }
    // An error left from an earlier attempt is removed before the new one starts, so it can't be
    // read as the new result.
    errorMessageField->clear();
    errorMessageField->hide();
    signupButton->setEnabled(false);
    // Set before the request starts, so that edits made while it runs find the flag and leave the
    // button off.
    m_signingUp = true;

    // Whoever is the current user is logged out before the new account is requested; this isn't
    // undone if the sign-up then fails.
    User::current()->logout();
    // The work lambda owns converted copies of the form's values, so later typing doesn't change
    // the request. Its IdentitySignIn result is passed on to signUpAnswered.
    app::runThen(
        this,
        [client = ServerRequest::shared(),
         account = NewAccount{firstName.toStdString(), lastName.toStdString()}, email = email.toStdString(),
         password = typedPassword.toStdString()] {
            return signInAtIdentityService(*client, email, password, account);
        },
        [this](const IdentitySignIn& answer) { signUpAnswered(answer); });
}

// Handles three outcomes. A failure at the signup step keeps the person here with the error and a
// usable button; a failure at another step leads to the sign-in page; no failed step means that
// token and profile can be stored.
void SignupViewController::signUpAnswered(const IdentitySignIn& answer)
{
    // Cleared ahead of the branches, so that no early return leaves the page refusing further
    // sign-ups.
    m_signingUp = false;
    if (answer.failedStep == IdentitySignIn::Step::signup) {
        showError(accountErrorText(answer.error));
        signupButton->setEnabled(true);
        return;
    }
    if (answer.failedStep) {
        // The account exists now; the person signs in to it on the sign-in page.
        if (auto* host = mainWindowHost(this))
            host->showLoginPage();
        return;
    }
    // The token and profile are dereferenced without a test, which relies on the returns above:
    // this point is reached just when failedStep is empty. The user is stored first, before the
    // profile refresh that follows.
    storeSignedInUser(*answer.token, *answer.profile, true);
    // Moving to the main pages is passed as a callback, so it happens when the refresh helper
    // calls it and not straight after this line.
    refreshProfileThenTellHelper(this, true, [this] { showMainPagesAfterSignUp(); });
}

// The sidebar is switched on before the main pages are shown. Without a host window there is
// nowhere to go, so the page stays and its button is enabled again.
void SignupViewController::showMainPagesAfterSignUp()
{
    if (auto* host = mainWindowHost(this)) {
        host->showSidebar(true);
        host->showMainPages();
        return;
    }
    signupButton->setEnabled(true);
}

void SignupViewController::loginButtonClicked()
{
    replaceAllPages(this, QStringLiteral("Login"));
}

void SignupViewController::passwordVisibilityButtonClicked()
{
    // The eye button's own state decides how the password is shown; the page keeps no copy of that
    // state.
    showPasswordAsEyeSays(passwordField, passwordVisibilityButton);
}

} // namespace calmora
