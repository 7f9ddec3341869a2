/*
 * Renews a user's token and profile, either on the calling thread or through the background pool.
 * The public starters check that there is something to do and queue the matching Now method, which
 * checks again because the user may have changed before it runs. Each Now method notes the user id
 * before its request and compares it afterwards, so a late reply is not stored for someone else.
 */
#include "network/UserRefresh.h"

#include "platform/BackgroundThreads.h"
#include "records/User.h"

#include <iostream>

namespace calmora {

namespace {

void print(const std::string& line)
{
    std::cout << line << std::endl;
}

bool hasRefreshToken(const User& user)
{
    auto token = user.token();
    return token && token->refreshToken();
}

} // namespace

void UserRefresh::refreshAccessToken(std::shared_ptr<User> user) const
{
    if (!user || !hasRefreshToken(*user)) {
        print("no refresh token, cannot refresh");
        return;
    }
    // The task holds copies of this object and of the user pointer, so the caller may drop both
    // before it runs.
    platform::backgroundThreads()->start(
        [refresh = *this, user = std::move(user)] { refresh.refreshAccessTokenNow(*user); });
}

void UserRefresh::refreshUserInfo(std::shared_ptr<User> user, bool skipIdentityService,
                                  std::function<void()> completion) const
{
    if (!user || !user->token())
        return;
    print("refrehUserInfo: " + user->userId());
    platform::backgroundThreads()->start(
        [refresh = *this, user = std::move(user), skipIdentityService, completion = std::move(completion)] {
            refresh.refreshUserInfoNow(*user, skipIdentityService, completion);
        });
}

void UserRefresh::refreshAccessTokenNow(User& user) const
{
    auto token = user.token();
    if (!token || !token->refreshToken()) {
        print("no refresh token, cannot refresh");
        return;
    }
    const std::string userId = user.userId();
    try {
        // A failed trade throws before setToken, so the old token stays in place.
        auto fresh = std::make_shared<const Auth0Token>(m_client->refreshToken(*token->refreshToken()));
        if (user.userId() != userId) {
            print("Refresh token dropped: the signed-in user changed");
            return;
        }
        user.setToken(std::move(fresh));
        user.saveUser();
        print("Refresh token success");
    } catch (const std::exception& error) {
        print(std::string("Refresh token failed ") + error.what());
    }
}

void UserRefresh::refreshUserInfoNow(User& user, bool skipIdentityService,
                                     const std::function<void()>& completion) const
{
    auto token = user.token();
    if (!token)
        return;
    const std::string userId = user.userId();
    // Only ids such as "auth0|123" are known to the identity service; others go straight to the
    // web API.
    if (!skipIdentityService && userId.starts_with("auth0|")) {
        try {
            Auth0UserInfo fetched = m_client->fetchIdentityUserInfo(*token);
            if (user.userId() != userId)
                return;
            user.updateUserInfo(fetched);
            user.saveUser();
        } catch (const Auth0Error& error) {
            if (error.kind() == Auth0Error::Kind::httpError) {
                // A refused token is traded for a new one; any other refusal ends quietly.
                if (error.statusCode() == 401)
                    refreshAccessTokenNow(user);
                // Even after a successful token trade this run ends here: the profile is not
                // fetched again and completion is not called.
                return;
            }
            print("Failed to refresh UserInfo " + error.errorDescription());
            return;
        } catch (const std::exception& error) {
            print(std::string("Failed to refresh UserInfo ") + error.what());
            return;
        }
    }
    // What the identity service returned is already saved, so a failure here loses only the web
    // API's part.
    try {
        m_client->fetchUserInfo(user);
    } catch (const std::exception& error) {
        print(std::string("Failed to completeUserInfo ") + error.what());
        return;
    }
    if (user.userId() != userId)
        return;
    user.saveUser();
    // Runs last, after the save, so it can rely on the stored profile. It is outside the try
    // blocks, so its exceptions reach this method's caller.
    if (completion)
        completion();
}

} // namespace calmora
