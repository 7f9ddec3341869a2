/*
 * Builds a one-field form that requests a password-reset e-mail. The constructor lays out the
 * field and buttons, viewDidLoad ties the Continue button to the validity of the typed address,
 * and a click starts requestPasswordReset. That method sends the request through app::runThen and
 * gets back a plain success flag, which decides between an alert and a quiet return to the form.
 */
#include "screens/account/RecoverPasswordViewController.h"

#include "app/controls/GreenButton.h"
#include "app/controls/StyleTextField.h"
#include "app/threads/RunThen.h"
#include "network/ServerRequest.h"
#include "screens/account/AccountForms.h"
#include "screens/account/AccountNavigation.h"
#include "screens/account/AccountPageLook.h"
#include "screens/common/PageDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace calmora {

RecoverPasswordViewController::RecoverPasswordViewController(QWidget* parent) : NSNavigationController(parent)
{
    QVBoxLayout* column = centredColumn(this, 400);
    column->addWidget(makeTitle(tr("Reset your password"), this));
    column->addSpacing(8);
    column->addWidget(
        makeSubtitle(tr("Enter the email address of your account and we will send you a link to choose a new "
                        "password."),
                     this));
    column->addSpacing(32);
    column->addWidget(makeFieldLabel(tr("Email"), this));
    column->addSpacing(8);
    emailTextField = new StyleTextField(this);
    emailTextField->setObjectName(QStringLiteral("Email"));
    emailTextField->setAccessibleName(tr("Email"));
    emailTextField->setPlaceholderText(tr("you@example.com"));
    emailTextField->setMinimumHeight(44);
    column->addWidget(emailTextField);
    column->addSpacing(28);
    continueButton = new GreenButton(tr("Continue"), this);
    continueButton->setObjectName(QStringLiteral("Continue"));
    column->addWidget(continueButton);
    column->addSpacing(28);
    returnToLoginButton = makeLinkButton(tr("Back to sign in"), this);
    returnToLoginButton->setObjectName(QStringLiteral("ReturnToLogin"));
    column->addLayout(linkLine(new QLabel(tr("Remembered it?"), this), returnToLoginButton));

    connect(continueButton, &QPushButton::clicked, this,
            &RecoverPasswordViewController::requestPasswordReset);
    connect(returnToLoginButton, &QPushButton::clicked, this,
            &RecoverPasswordViewController::returnToLoginButtonClicked);
}

// The direct call sets the button to match the field as it stands at load; textChanged then
// repeats the same check after each edit.
void RecoverPasswordViewController::viewDidLoad()
{
    updateContinueButton();
    connect(emailTextField, &QLineEdit::textChanged, this,
            &RecoverPasswordViewController::updateContinueButton);
}

void RecoverPasswordViewController::viewDidAppear()
{
    if (isVisible() && emailTextField)
        emailTextField->setFocus(Qt::OtherFocusReason);
}

void RecoverPasswordViewController::updateContinueButton()
{
    continueButton->setEnabled(isValidEmailText(emailTextField->text()));
}

// The address is copied out of the field first, so the work lambda holds its own string and client
// and touches no widget. Widgets are used just in the second lambda, which receives the flag.
void RecoverPasswordViewController::requestPasswordReset()
{
    const std::string email = emailTextField->text().toStdString();
    continueButton->setEnabled(false);
    app::runThen(
        this,
        [client = ServerRequest::shared(), email] {
            try {
                // Success means that the call returned without throwing a std::exception; no reply
                // content is looked at.
                client->changePassword(email);
                return true;
            } catch (const std::exception&) {
                return false; // a failed request shows nothing; the button comes back
            }
        },
        [this](bool sent) {
            // On failure the button is switched back on here, because the alert whose callback
            // does it on success is never opened.
            if (!sent) {
                continueButton->setEnabled(true);
                return;
            }
            // The button comes back once the person has read the alert.
            pageDialogs().information(this, tr("A reset password email is sent to you."),
                                      tr("Please check your email and do as instructed."),
                                      [page = QPointer<RecoverPasswordViewController>(this)] {
                                          // The callback runs after the alert, by which time the
                                          // page may have been destroyed. The QPointer is then
                                          // null and the callback does nothing; a captured raw
                                          // pointer would dangle.
                                          if (page && page->continueButton)
                                              page->continueButton->setEnabled(true);
                                      });
        });
}

void RecoverPasswordViewController::returnToLoginButtonClicked()
{
    replaceAllPages(this, QStringLiteral("Login"));
}

} // namespace calmora
