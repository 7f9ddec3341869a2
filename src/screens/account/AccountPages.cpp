/*
 * Ties each account page class to the identifier that navigation uses to ask for it. Pages are
 * built when the factory runs the stored maker, not at registration.
 */
#include "screens/account/AccountPages.h"

#include "app/navigation/PageFactory.h"
#include "screens/account/HomeFirstTimeViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RecoverPasswordViewController.h"
#include "screens/account/SignupViewController.h"
#include "screens/account/TutorialViewController.h"
#include "screens/account/UploadAvatarViewController.h"

namespace calmora {

namespace {

// Page must be constructible without arguments, so it starts with no parent. The identifiers must
// match those given to replaceAllPages, such as "Signup".
template <typename Page>
void add(PageFactory& factory, const char* identifier)
{
    factory.add(QString::fromLatin1(identifier), [] { return std::make_unique<Page>(); });
}

} // namespace

void addAccountPages(PageFactory& factory)
{
    add<TutorialViewController>(factory, "Tutorial");
    add<LoginViewController>(factory, "Login");
    add<SignupViewController>(factory, "Signup");
    add<RecoverPasswordViewController>(factory, "RecoverPassword");
    add<HomeFirstTimeViewController>(factory, "HomeFirstTime");
    add<UploadAvatarViewController>(factory, "UploadAvatar");
}

} // namespace calmora
