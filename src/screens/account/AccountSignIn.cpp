/*
 * Carries a sign-in from the requests to the stored user and on to the helper. The caller first
 * runs signInAtIdentityService off the interface thread, then, if no step failed, passes its token
 * and profile to storeSignedInUser, and last calls refreshProfileThenTellHelper, which works on
 * the current user stored just before.
 */
#include "screens/account/AccountSignIn.h"

#include "app/threads/RunThen.h"
#include "helperlink/HelperProxy.h"
#include "network/ServerRequest.h"
#include "network/UserRefresh.h"
#include "records/User.h"

#include <memory>

namespace calmora {

namespace {

void tellHelperUserChanged()
{
    const std::string userId = User::current()->userId();
    HelperProxy::sendRequest([&userId](BrisktideHelperProtocol& helper) {
        helper.reloadUserWithUserId(userId, [](const std::string&) {});
    });
}

} // namespace

IdentitySignIn signInAtIdentityService(ServerRequest& client, const std::string& email,
                                       const std::string& password, const std::optional<NewAccount>& account)
{
    IdentitySignIn result;
    // Tracks the request in progress so the catch block can name it. Without an account it moves
    // on to login before anything is sent.
    auto step = IdentitySignIn::Step::signup;
    try {
        if (account)
            client.signup(account->firstName, account->lastName, email, password);
        step = IdentitySignIn::Step::login;
        result.token = client.login(email, password);
        step = IdentitySignIn::Step::profile;
        result.profile = client.fetchIdentityUserInfo(*result.token);
    } catch (const std::exception& error) {
        // Auth0Error's text is its description; a transport error's is the transfer library's message.
        result.failedStep = step;
        result.error = error.what();
        // A token obtained before the profile request failed stays in the result, so callers must
        // test failedStep, not the token.
        result.profile.reset();
    }
    return result;
}

// The id is set before the folder is created and the user saved. Without remember, the
// current-user file is left as it was.
void storeSignedInUser(const Auth0Token& token, const Auth0UserInfo& profile, bool remember)
{
    const auto user = User::current();
    user->setToken(std::make_shared<const Auth0Token>(token));
    user->setUserInfo(profile);
    user->setUserId(profile.sub);
    user->createUserFolder();
    user->saveUser();
    if (remember)
        User::writeCurrentUserId(profile.sub);
}

void refreshProfileThenTellHelper(QObject* page, bool skipIdentityService, std::function<void()> shown)
{
    // Made here, on the page's thread; called on the refresh's thread once the helper has been told.
    auto showOnPage = app::deliverTo(page, std::move(shown));
    UserRefresh().refreshUserInfo(User::current(), skipIdentityService,
                                  [showOnPage = std::move(showOnPage)]() mutable {
                                      tellHelperUserChanged();
                                      showOnPage();
                                  });
}

} // namespace calmora
