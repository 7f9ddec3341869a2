#include "NetworkTestSupport.h"

#include "network/UserRefresh.h"
#include "records/User.h"
#include "support/Eventually.h"

#include <future>

using namespace calmora;
using namespace calmora::test;

namespace {

class UserRefreshTest : public StandinTest {
protected:
    UserRefreshTest()
    {
        userId = standin->createUser("ada@example.com", "Secret-123", "Ada", "Lovelace");
        tokens = standin->issueTokens(userId);
    }

    std::shared_ptr<User> signedInUser(const std::string& id, std::optional<std::string> refreshToken)
    {
        auto user = std::make_shared<User>(id);
        user->setToken(std::make_shared<const Auth0Token>(tokens.accessToken, std::move(refreshToken),
                                                          std::nullopt, std::nullopt, std::nullopt));
        return user;
    }

    std::string storedUserJson(const User& user) { return readFile(*user.userFolder() + "/user.json"); }

    std::string userId;
    standin::StandinService::Tokens tokens;
    std::shared_ptr<ServerRequest> web = std::make_shared<ServerRequest>(standinSettings());
};

TEST_F(UserRefreshTest, ProfileFromBothServicesIsMergedAndSaved)
{
    auto user = signedInUser(userId, tokens.refreshToken);
    int completions = 0;
    UserRefresh(web).refreshUserInfoNow(*user, false, [&] { ++completions; });
    // Needs no waiting: the callback has run by the time refreshUserInfoNow returns.
    EXPECT_EQ(completions, 1);
    auto info = user->userInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->email, "ada@example.com");
    EXPECT_EQ(info->firstName, "Ada");
    EXPECT_EQ(info->nickName, "ada");
    EXPECT_NE(storedUserJson(*user).find("ada@example.com"), std::string::npos);
}

TEST_F(UserRefreshTest, RefusedTokenIsRefreshedAndTheCompletionSkipped)
{
    auto user = signedInUser(userId, tokens.refreshToken);
    // This leaves the refresh token valid, so the refusal can be answered by fetching a new access
    // token.
    standin->revokeAccessTokens();
    int completions = 0;
    UserRefresh(web).refreshUserInfoNow(*user, false, [&] { ++completions; });
    EXPECT_EQ(completions, 0);
    EXPECT_NE(user->token()->accessToken(), tokens.accessToken);
    // The new access token is stored beside the refresh token that was used, which stays in place.
    EXPECT_EQ(user->token()->refreshToken(), tokens.refreshToken);
    // The profile is not asked for again with the new token within the same call; that is left to
    // a later refresh.
    EXPECT_TRUE(requestsTo("/user/info").empty());
}

TEST_F(UserRefreshTest, NothingIsSentWithoutTheTokensItNeeds)
{
    auto noToken = std::make_shared<User>(userId);
    int completions = 0;
    testing::internal::CaptureStdout();
    UserRefresh(web).refreshUserInfo(noToken, false, [&] { ++completions; });
    // This user has an access token but no refresh token and gets the printed line, whereas the
    // call above, for a user without any token, returns silently. The exact comparison below
    // covers both.
    UserRefresh(web).refreshAccessToken(signedInUser(userId, std::nullopt));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no refresh token, cannot refresh\n");
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(standin->requests().empty());
}

TEST_F(UserRefreshTest, IdsFromOutsideTheIdentityServiceSkipIt)
{
    auto user = signedInUser("wechat-user-1", std::nullopt);
    // The callback holds a share of the promise, so it still has one to set if it runs after the
    // wait has given up.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    UserRefresh(web).refreshUserInfo(user, false, [done] { done->set_value(); });
    ASSERT_EQ(finished.wait_for(test::waitBound(std::chrono::seconds(60))), std::future_status::ready);
    EXPECT_TRUE(requestsTo("/userinfo").empty());
    // With no identity profile to start from, the profile is built on the user's id.
    EXPECT_EQ(user->userInfo()->sub, "wechat-user-1");
}

// A client whose identity replies arrive after someone else signed in on the same instance.
class LateClient : public ServerRequest {
public:
    LateClient(ServiceSettings settings, User& user) : ServerRequest(std::move(settings)), m_user(user) {}
    Auth0UserInfo fetchIdentityUserInfo(const Auth0Token& token) override
    {
        // The real request goes first, so the reply belongs to the old user and the id changes
        // just before the caller sees it.
        auto info = ServerRequest::fetchIdentityUserInfo(token);
        m_user.setUserId("auth0|someone-else");
        return info;
    }
    Auth0Token refreshToken(const std::string& refreshToken) override
    {
        auto token = ServerRequest::refreshToken(refreshToken);
        m_user.setUserId("auth0|someone-else");
        return token;
    }
    Dictionary getJsonResponse(const HttpRequest& request, const ErrorMessageFilter& filter) override
    {
        auto reply = ServerRequest::getJsonResponse(request, filter);
        // The identity service's "/userinfo" does not end this way, so here the switch waits for
        // the web API's reply.
        if (request.url.ends_with("/user/info"))
            m_user.setUserId("auth0|someone-else");
        return reply;
    }

private:
    // Not owned: it must be the same object the refresh is given and has to outlive this client.
    User& m_user;
};

TEST_F(UserRefreshTest, ARefreshFinishingAfterTheUserChangedWritesNothing)
{
    auto user = signedInUser(userId, tokens.refreshToken);
    const auto late = std::make_shared<LateClient>(standinSettings(), *user);
    bool completed = false;
    UserRefresh(late).refreshUserInfoNow(*user, false, [&] { completed = true; });
    EXPECT_FALSE(completed);
    EXPECT_FALSE(user->userInfo());

    // The refresh above left the other id in place; the next one has to start as the original user
    // again.
    user->setUserId(userId);
    UserRefresh(late).refreshAccessTokenNow(*user);
    // A renewed token did arrive, but for the earlier user, so it is dropped and the old one
    // stays.
    EXPECT_EQ(user->token()->accessToken(), tokens.accessToken);

    // The web API's profile arriving late is not merged into the new user either.
    user->setUserId(userId);
    UserRefresh(late).refreshUserInfoNow(*user, true, [&] { completed = true; });
    EXPECT_FALSE(completed);
    EXPECT_FALSE(user->userInfo());
}

} // namespace
