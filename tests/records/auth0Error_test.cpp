/*
 * Pins down the text an Auth0Error shows and how the error behaves when thrown. The description
 * comes from the kind, the status code and an optional message, and what() must return the same
 * text. Fixed texts pass through the process-wide translator, while a reply's own message bypasses
 * it.
 */
#include "records/Auth0Error.h"

#include "platform/Localization.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

TEST(Auth0ErrorTest, DescriptionsByCase)
{
    struct Case {
        Auth0Error error;
        std::string description;
    };
    // A given message wins over the status code even when it is empty: 500 with "" describes
    // itself as "", whereas 404 without a message gets a text built from the code.
    const Case cases[] = {
        {Auth0Error::httpError(400, "Wrong email or passwd."), "Wrong email or passwd."},
        {Auth0Error::httpError(500, ""), ""},
        {Auth0Error::httpError(404), "Http code 404: not found"},
        {Auth0Error::httpError(401), "Http code 401: unauthorized"},
        {Auth0Error::httpError(418), "Http code 418: client error"},
        {Auth0Error::unexpected("[1,2]"), "Unexpected error: [1,2]"},
        {Auth0Error::invalidInput(), "Invalid input"},
        {Auth0Error::invalidResponse(), "Invalid response"},
        {Auth0Error::missingFields(), "Missing fields"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.description);
        EXPECT_STREQ(c.error.what(), c.description.c_str());
    }
}

TEST(Auth0ErrorTest, ThrownAndCaughtWithItsParts)
{
    try {
        throw Auth0Error::httpError(401, std::nullopt);
    } catch (const std::exception& thrown) {
        const auto* error = dynamic_cast<const Auth0Error*>(&thrown);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), Auth0Error::Kind::httpError);
        EXPECT_EQ(error->statusCode(), 401);
        EXPECT_FALSE(error->message().has_value());
        EXPECT_EQ(*error, Auth0Error::httpError(401));
        // An absent message and an empty one are different values, just as they lead to different
        // descriptions.
        EXPECT_NE(*error, Auth0Error::httpError(401, ""));
    }
}

TEST(Auth0ErrorTest, TextsGoThroughTheInstalledTranslator)
{
    platform::setTranslator([](std::string_view key) {
        if (key == "Unexpected error: %s")
            return std::string("意外错误：%s");
        // Appended, not "[" + key: GCC 12 warns wrongly (-Wrestrict) about the latter when optimising.
        return std::string("[").append(key).append("]");
    });
    EXPECT_EQ(Auth0Error::unexpected("x").errorDescription(), "意外错误：x");
    EXPECT_EQ(Auth0Error::missingFields().errorDescription(), "[Missing fields]");
    // Messages from a reply are shown as they came.
    EXPECT_EQ(Auth0Error::httpError(400, "Missing fields").errorDescription(), "Missing fields");
    // The translator is global, so leaving it installed would put brackets into the texts that
    // later tests compare.
    platform::setTranslator({});
}

} // namespace
} // namespace calmora
