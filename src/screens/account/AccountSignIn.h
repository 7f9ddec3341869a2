#pragma once

#include "records/Auth0Token.h"
#include "records/Auth0UserInfo.h"

#include <functional>
#include <optional>
#include <string>

class QObject;

namespace calmora {

class ServerRequest;

// The sign-in steps that the sign-in and sign-up pages share.

// The new account of a sign-up.
struct NewAccount {
    std::string firstName;
    std::string lastName;
};

// What the identity service answered for an e-mail and a password.
struct IdentitySignIn {
    enum class Step { signup, login, profile };

    std::optional<Auth0Token> token;
    std::optional<Auth0UserInfo> profile;
    // The step that failed and the error's description; nothing when all went through.
    std::optional<Step> failedStep;
    std::string error;
};

// Creates the account first when `account` is given, then signs in with the e-mail and password and fetches
// the identity profile. Blocks on the network: run it off the interface thread. The password goes only into
// the requests; nothing here prints or keeps it.
IdentitySignIn signInAtIdentityService(ServerRequest& client, const std::string& email,
                                       const std::string& password,
                                       const std::optional<NewAccount>& account = std::nullopt);

// Makes the person of `token` and `profile` the signed-in user: id from the profile's subject, their folder,
// their "user.json", and with `remember` the current-user file that the next start and the helper read.
void storeSignedInUser(const Auth0Token& token, const Auth0UserInfo& profile, bool remember);

// Refreshes the signed-in user's profile in the background; only when that succeeds, tells the helper who
// is signed in now and then runs `shown` on the interface thread, unless `page` has gone by then. The
// helper is told even when the page has gone.
void refreshProfileThenTellHelper(QObject* page, bool skipIdentityService, std::function<void()> shown);

} // namespace calmora
