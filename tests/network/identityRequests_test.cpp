#include "NetworkTestSupport.h"

using namespace calmora;
using namespace calmora::test;
using nlohmann::json;

namespace {

class IdentityRequests : public StandinTest {};

TEST_F(IdentityRequests, SignupThenLoginCarryAwkwardCharactersIntact)
{
    // "+" in the address and "&", "=", "%", space and non-ASCII text in the password and names all
    // have to survive the JSON body and the form body.
    const std::string email = "ada+focus@example.com";
    // The escapes are the two UTF-8 bytes of é. A hex escape takes in every hex digit that follows
    // it, so text appended here must not begin with a digit or a letter from a to f.
    const std::string password = "P&ss=w%rd 1\xc3\xa9";
    // ASSERT stops the test here, because everything below needs the account.
    ASSERT_TRUE(client.signup("Zo\xc3\xab", "O'Brien & Co", email, password));

    Auth0Token token = client.login(email, password);
    EXPECT_FALSE(token.accessToken().empty());
    EXPECT_TRUE(token.refreshToken().has_value());
    EXPECT_EQ(token.tokenType(), "Bearer");

    Auth0UserInfo info = client.fetchIdentityUserInfo(token);
    EXPECT_EQ(info.email, email);
    EXPECT_EQ(info.firstName, "Zo\xc3\xab");
    EXPECT_EQ(info.lastName, "O'Brien & Co");
    EXPECT_TRUE(info.sub.starts_with("auth0|"));

    auto signup = requestsTo("/dbconnections/signup").at(0);
    EXPECT_EQ(signup.header("Content-Type"), "application/json");
    // First and last name travel joined by one space, while the profile above still gives them
    // back separately.
    EXPECT_EQ(json::parse(signup.body)["name"], "Zo\xc3\xab O'Brien & Co");
    auto tokenRequest = requestsTo("/oauth/token").at(0);
    EXPECT_EQ(tokenRequest.header("Content-Type"), "application/x-www-form-urlencoded");
    // An Expect header would ask the server for an interim reply before the body is sent.
    EXPECT_FALSE(tokenRequest.header("Expect"));
    // In a form body a space becomes "+" and a real plus becomes %2B, so the two stay apart:
    // "P&ss=w%rd 1é" turns into "P%26ss%3Dw%25rd+1%C3%A9". The comparison also fixes the order of
    // the fields, but leaves open what follows the scope shown.
    EXPECT_TRUE(
        tokenRequest.body.starts_with("grant_type=password&username=ada%2Bfocus%40example.com&password="
                                      "P%26ss%3Dw%25rd+1%C3%A9&audience=calmora&scope=openid+profile"));
    auto userinfo = requestsTo("/userinfo").at(0);
    EXPECT_EQ(userinfo.header("Authorization"), "Bearer " + token.accessToken());
    // The web API heard of the new token, with no headers of the client's own.
    auto notice = requestsTo("/user/login/auth0/success").at(0);
    EXPECT_EQ(notice.target, "/user/login/auth0/success?access_token=" + token.accessToken());
    EXPECT_FALSE(notice.header("Authorization"));
}

TEST_F(IdentityRequests, LoginFailsAtEitherStep)
{
    standin->createUser("ada@example.com", "Secret-123");

    auto wrongPassword = expectAuth0Error([&] { client.login("ada@example.com", "nope"); });
    // The refusal comes from the token step, so the web API must not be told of a login.
    EXPECT_EQ(wrongPassword.statusCode(), 403);
    EXPECT_EQ(wrongPassword.message(), "Wrong email or passwd.");
    EXPECT_TRUE(requestsTo("/user/login/auth0/success").empty());

    // A 200 reply without an access token is still a failed login, and it has to be noticed before
    // the notice goes out.
    standin->scriptReply("POST", "/oauth/token", 200, R"({"token_type":"Bearer"})");
    EXPECT_EQ(expectAuth0Error([&] { client.login("ada@example.com", "Secret-123"); }).kind(),
              Auth0Error::Kind::missingFields);
    EXPECT_TRUE(requestsTo("/user/login/auth0/success").empty());

    // Now the token step succeeds and only the notice fails, yet the whole login throws. The
    // "down" text of the reply is not passed on as the error's message.
    standin->scriptReply("GET", "/user/login/auth0/success", 500, R"({"message":"down"})");
    auto webApiDown = expectAuth0Error([&] { client.login("ada@example.com", "Secret-123"); });
    EXPECT_EQ(webApiDown.statusCode(), 500);
    EXPECT_FALSE(webApiDown.message());
}

TEST_F(IdentityRequests, LoginDoesNotPrintTheTokens)
{
    standin->createUser("ada@example.com", "Secret-123");
    // Capturing starts after the user is created, so only what login writes to standard output is
    // examined.
    testing::internal::CaptureStdout();
    Auth0Token token = client.login("ada@example.com", "Secret-123");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find(token.accessToken()), std::string::npos);
    // The dereference relies on login having returned a refresh token.
    EXPECT_EQ(printed.find(*token.refreshToken()), std::string::npos);
}

TEST_F(IdentityRequests, RefreshKeepsTheRefreshTokenTheReplyLacks)
{
    auto userId = standin->createUser("ada@example.com", "Secret-123");
    auto tokens = standin->issueTokens(userId);
    Auth0Token refreshed = client.refreshToken(tokens.refreshToken);
    EXPECT_NE(refreshed.accessToken(), tokens.accessToken);
    // The caller's refresh token has to be carried over into the new token object, or the next
    // refresh would have nothing to send.
    EXPECT_EQ(refreshed.refreshToken(), tokens.refreshToken);
    // Using the new access token shows that it works and still belongs to the same user.
    EXPECT_EQ(client.fetchIdentityUserInfo(refreshed).sub, userId);

    auto refused = expectAuth0Error([&] { client.refreshToken("unknown"); });
    EXPECT_EQ(refused.statusCode(), 403);
    EXPECT_EQ(refused.message(), "Unknown or invalid refresh token.");
}

TEST_F(IdentityRequests, RefusedSignupsShowTheFilterText)
{
    // "short" has 5 characters, below the 8 that the expected text asks for.
    auto weak = expectAuth0Error([&] { client.signup("A", "B", "a@example.com", "short"); });
    EXPECT_EQ(weak.statusCode(), 400);
    EXPECT_EQ(weak.errorDescription(),
              "Password too short. Please choose a password with at least 8 characters.");

    standin->createUser("taken@example.com", "Secret-123");
    // A taken address breaks no password rule, so the general text is expected here.
    EXPECT_EQ(expectAuth0Error([&] { client.signup("A", "B", "taken@example.com", "Secret-123"); }).message(),
              "Invalid sign up");
}

TEST_F(IdentityRequests, ProfileWithRevokedTokenAndPasswordReset)
{
    auto userId = standin->createUser("ada@example.com", "Secret-123");
    // The token is valid when issued and revoked afterwards, so the 401 is due to the revocation
    // and not to a malformed token.
    Auth0Token token(standin->issueTokens(userId).accessToken);
    standin->revokeAccessTokens();
    auto refused = expectAuth0Error([&] { client.fetchIdentityUserInfo(token); });
    EXPECT_EQ(refused.statusCode(), 401);
    EXPECT_EQ(refused.message(), "Unauthorized");

    // The reset answers with plain text, which is success all the same.
    EXPECT_TRUE(client.changePassword("ada@example.com"));
    auto reset = json::parse(requestsTo("/dbconnections/change_password").at(0).body);
    EXPECT_EQ(reset["connection"], "Username-Password-Authentication");
    EXPECT_EQ(reset["email"], "ada@example.com");
}

TEST(IdentityFilters, SignupFilterPicksTheFirstBrokenRule)
{
    // With the default nullptr, items is JSON null and the key is left out entirely, which gives
    // the filter a rule without an items list.
    auto rule = [](const char* code, bool verified, json items = nullptr) {
        json r = {{"code", code}, {"verified", verified}};
        if (!items.is_null())
            r["items"] = items;
        return r;
    };
    auto item = [](const char* code, bool verified) {
        return json{{"code", code}, {"verified", verified}};
    };
    // A list of its own: braces around one value make a list or a copy, depending on the compiler.
    auto withRules = [](std::vector<json> rules) {
        // The doubled braces make objects out of key and value pairs, giving
        // {"description":{"rules":[...]}}.
        return json{{"description", {{"rules", rules}}}};
    };

    struct Case {
        const char* name;
        json reply;
        std::string text;
    };
    // In the first case both rules are broken, but only the length text appears. In the second the
    // failed item "numbers" supplies the text instead of its rule's code "notInTable";
    // "specialCharacters" has no items, so its own code is used. Replies with no broken rule, a
    // text description or no rules fall back to "Invalid sign up" and must not throw.
    const std::vector<Case> cases = {
        {"first rule wins",
         withRules({rule("lengthAtLeast", false),
                    rule("containsAtLeast", false, {item("lowerCase", false), item("numbers", true)})}),
         "Password too short. Please choose a password with at least 8 characters."},
        {"items before the rule's own code",
         withRules({rule("notInTable", false, {item("upperCase", true), item("numbers", false)})}),
         "Password is too weak. Should contains numbers"},
        {"all verified", withRules({rule("lengthAtLeast", true, {item("lowerCase", true)})}),
         "Invalid sign up"},
        {"description is text", json{{"description", "Password is weak"}}, "Invalid sign up"},
        {"rules missing", json{{"description", json::object()}}, "Invalid sign up"},
        {"special characters", withRules({rule("specialCharacters", false)}),
         "Password is too weak. Should contains special characters"},
    };
    // EXPECT lets the loop continue after a mismatch, and the name tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(ServerRequest::signupErrorFilter(c.reply), c.text) << c.name;
}

TEST(IdentityFilters, LoginFilterMapsErrorCodes)
{
    // An unknown code, a number in place of text and an empty object all have to give the fallback
    // text. The texts are compared exactly: the leaked password one has a curly apostrophe and
    // "unblock", the one for too many logins a straight apostrophe and "unlock".
    const std::vector<std::pair<json, std::string>> cases = {
        {json{{"error", "invalid_grant"}}, "Wrong email or passwd."},
        {json{{"error", "invalid_user_passwd"}}, "Wrong email or passwd."},
        {json{{"error", "unauthorized"}}, "User is blocked"},
        {json{{"error", "password_leaked"}}, "This login has been blocked because your password has been "
                                             "leaked in another website. We\u2019ve sent "
                                             "you an email with instructions on how to unblock it."},
        {json{{"error", "too_many_logins"}}, "Your account has been blocked after multiple consecutive login "
                                             "attempts. We've sent you an email with "
                                             "instructions on how to unlock it."},
        {json{{"error", "something_else"}}, "Failed to login"},
        {json{{"error", 3}}, "Failed to login"},
        {json::object(), "Failed to login"},
    };
    for (const auto& [reply, text] : cases)
        EXPECT_EQ(ServerRequest::loginErrorFilter(reply), text) << reply.dump();
}

} // namespace
