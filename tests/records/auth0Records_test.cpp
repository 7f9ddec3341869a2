/*
 * Covers the two JSON forms of the token and user-info records. fromJson reads a server reply
 * leniently: mistyped optional values count as absent, and only a missing required text raises
 * Auth0Error. encode and decode handle the stored form with its own key names, where a mistyped
 * value raises RecordDecodingError instead.
 */
#include "records/Auth0Error.h"
#include "records/Auth0Token.h"
#include "records/Auth0UserInfo.h"

#include "values/RecordDecodingError.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

using nlohmann::json;

TEST(Auth0TokenTest, ReadsTheTokenReply)
{
    const auto token = Auth0Token::fromJson(json::parse(R"({"access_token": "A", "refresh_token": "R",
        "id_token": "I", "expires_in": 86400, "token_type": "Bearer", "scope": "openid"})"));
    EXPECT_EQ(token, Auth0Token("A", "R", "I", 86400, "Bearer"));

    // Values of another kind read as absent; the refresh token falls back to the caller's.
    const auto refreshed = Auth0Token::fromJson(
        json::parse(R"({"access_token": "B", "expires_in": "86400", "id_token": 5, "refresh_token": null})"),
        "old");
    EXPECT_EQ(refreshed, Auth0Token("B", "old", std::nullopt, std::nullopt, std::nullopt));
}

TEST(Auth0TokenTest, ReplyWithoutTextAccessTokenIsMissingFields)
{
    // The fallback stands in for a refresh token only, so it does not rescue a reply that lacks an
    // access token. An array is reported in the same way as an object without the member.
    for (const char* reply : {"{}", R"({"access_token": 1})", R"({"refresh_token": "R"})", "[]"}) {
        try {
            Auth0Token::fromJson(json::parse(reply), "fallback");
            ADD_FAILURE() << reply;
        } catch (const Auth0Error& error) {
            EXPECT_EQ(error.kind(), Auth0Error::Kind::missingFields) << reply;
        }
    }
}

TEST(Auth0TokenTest, StoredFormRoundTripsAndIsStrict)
{
    // Unset optional members are left out of the stored form, not written as null.
    EXPECT_EQ(Auth0Token("only").encode(), json::parse(R"({"accessToken": "only"})"));
    const Auth0Token full("A", "R", "I", 3600, "Bearer");
    EXPECT_EQ(Auth0Token::decode(full.encode()), full);
    EXPECT_EQ(Auth0Token::decode(json::parse(R"({"accessToken": "A", "idToken": null, "other": 1})")),
              Auth0Token("A"));

    // Here "3600" as text is an error, while fromJson reads a text expires_in as absent. 1.5 is
    // refused because the lifetime has to be a whole number.
    for (const char* stored :
         {R"({"refreshToken": "R"})", R"({"accessToken": 1})", R"({"accessToken": "A", "expiresIn": "3600"})",
          R"({"accessToken": "A", "expiresIn": 1.5})"})
        EXPECT_THROW(Auth0Token::decode(json::parse(stored)), RecordDecodingError) << stored;
}

TEST(Auth0TokenTest, ShortenedForPrinting)
{
    // Keeps at most the first six characters; the dots are added even when nothing was cut, as
    // with "abc".
    EXPECT_EQ(shortenedToken("eyJhbGciOiJSUzI1NiJ9.payload"), "eyJhbG...");
    EXPECT_EQ(shortenedToken("abc"), "abc...");
}

TEST(Auth0UserInfoTest, ReadsTheProfileReply)
{
    // The reply's picture is an address and goes to pictureUrl, so the picture member stays empty.
    // The number in family_name leaves lastName unset without failing the read.
    const auto info = Auth0UserInfo::fromJson(json::parse(R"({"sub": "auth0|k1", "email": "a@b.c",
        "nickname": "ann", "family_name": 7, "picture": "https://p/x.png", "updated_at": "2024"})"));
    EXPECT_EQ(info.sub, "auth0|k1");
    EXPECT_EQ(info.email, "a@b.c");
    EXPECT_FALSE(info.firstName);
    EXPECT_FALSE(info.lastName);
    EXPECT_EQ(info.nickName, "ann");
    EXPECT_EQ(info.pictureUrl, "https://p/x.png");
    EXPECT_FALSE(info.picture);
    EXPECT_FALSE(info.pictureUpdated);

    for (const char* reply : {"{}", R"({"sub": "s"})", R"({"email": "e"})", R"({"sub": 1, "email": "e"})"}) {
        try {
            Auth0UserInfo::fromJson(json::parse(reply));
            ADD_FAILURE() << reply;
        } catch (const Auth0Error& error) {
            EXPECT_EQ(error.kind(), Auth0Error::Kind::missingFields) << reply;
        }
    }
}

TEST(Auth0UserInfoTest, StoredFormKeepsEverythingButPictureUpdated)
{
    Auth0UserInfo info("auth0|k1");
    info.email = "a@b.c";
    info.firstName = "Ann";
    info.lastName = "Lee";
    info.nickName = "ann";
    info.pictureUrl = "https://p/x.png";
    info.picture = "iVBORw0KGgo=";
    info.pictureUpdated = true;

    const json stored = info.encode();
    EXPECT_FALSE(stored.contains("pictureUpdated"));
    auto decoded = Auth0UserInfo::decode(stored);
    EXPECT_FALSE(decoded.pictureUpdated);
    // The flag is not stored and decodes as false, so it is set again here to give both objects
    // the same contents before they are compared.
    decoded.pictureUpdated = true;
    EXPECT_EQ(decoded, info);

    // An empty email is still written, because decode requires the member: without it, {"sub":
    // "s"} throws.
    EXPECT_EQ(Auth0UserInfo("s").encode(), json::parse(R"({"sub": "s", "email": ""})"));
    for (const char* bad : {R"({"sub": "s"})", R"({"sub": "s", "email": "e", "picture": 1})"})
        EXPECT_THROW(Auth0UserInfo::decode(json::parse(bad)), RecordDecodingError) << bad;
}

} // namespace
} // namespace calmora
