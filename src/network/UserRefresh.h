#pragma once

#include "network/ServerRequest.h"

#include <functional>
#include <memory>
#include <utility>

namespace calmora {

class User;

// The background refreshes of a signed-in user's token and profile. Each works on the User instance
// it is given; when that instance meanwhile holds another user (a sign-out and sign-in), a refresh
// that finishes late writes nothing into it. Outcomes are printed, never reported to the caller.
class UserRefresh {
public:
    explicit UserRefresh(std::shared_ptr<ServerRequest> client = ServerRequest::shared())
        : m_client(std::move(client))
    {
    }

    // Trades the refresh token for a new token on a background thread and returns at once; without a
    // refresh token it prints "no refresh token, cannot refresh" and starts nothing.
    void refreshAccessToken(std::shared_ptr<User> user) const;
    // Fetches the profile (from the identity service unless `skipIdentityService` or the user did not
    // sign in there, then from the web API), merges it, saves "user.json" and calls `completion` on the
    // background thread. Without a token nothing starts and `completion` is never called.
    void refreshUserInfo(std::shared_ptr<User> user, bool skipIdentityService,
                         std::function<void()> completion) const;

    // The same work on the calling thread; the background threads run these.
    void refreshAccessTokenNow(User& user) const;
    void refreshUserInfoNow(User& user, bool skipIdentityService,
                            const std::function<void()>& completion) const;

private:
    // Shared with the background threads, so a refresh keeps its client alive until it ends.
    std::shared_ptr<ServerRequest> m_client;
};

} // namespace calmora
