/*
 * Checks the steps that a link goes through on its way to a sign-in. routeUrlEvent strips the
 * scheme, wechatSuccessQuery takes what follows the sign-in route, readWechatLoginQuery decodes
 * the user id and token from it, and WechatSignInWindow decides whether a callback is awaited at
 * all. Each test calls one step directly with plain values, so none depends on another;
 * printableUrl, which shortens a link to a form without its query, is checked on its own.
 */
#include "app/shell/UrlCallback.h"

#include <gtest/gtest.h>

using namespace calmora;
using namespace std::chrono_literals;

namespace {

// "alice" as base64 is "YWxpY2U="; its padding must arrive percent-encoded.
constexpr const char* kAliceQuery = "userId=YWxpY2U%3D&accessToken=tok%2Ben";

struct RouteCase {
    const char* name;
    const char* url;
    bool schemeMatched;
    std::optional<std::string> remainder;
};

class UrlEventRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(UrlEventRouteTest, StripsOnlyOurSchemeAsWritten)
{
    const auto& example = GetParam();
    const auto route = routeUrlEvent(example.url);
    EXPECT_EQ(route.schemeMatched, example.schemeMatched) << example.url;
    EXPECT_EQ(route.remainder, example.remainder) << example.url;
}

// A blank or a bad escape in the query makes the whole address count as unmatched, not just its
// query. The case names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Schemes, UrlEventRouteTest,
    ::testing::Values(
        RouteCase{"Calmora", "calmora://login/wechat/success?a=b", true, "login/wechat/success?a=b"},
        RouteCase{"Brisktide", "brisktide://login/wechat/success?a=b", true, "login/wechat/success?a=b"},
        RouteCase{"CalmoraWithoutSlashes", "calmora:login/x", true, "login/x"},
        RouteCase{"BrisktideWithoutSlashes", "brisktide:x", true, "x"},
        // The scheme matches in any case, but only the lower-case prefix is stripped.
        RouteCase{"UpperCaseScheme", "CALMORA://login/wechat/success?a=b", true, std::nullopt},
        RouteCase{"OtherScheme", "https://example.com/", false, std::nullopt},
        RouteCase{"NoColon", "calmora", false, std::nullopt},
        RouteCase{"BlankBeforeColon", "calmora ://x", false, std::nullopt},
        RouteCase{"BlankInQuery", "calmora://login/wechat/success?a=b c", false, std::nullopt},
        RouteCase{"BadEscapeInQuery", "calmora://login/wechat/success?a=%zz", false, std::nullopt},
        RouteCase{"NotUtf8", "calmora://x?a=\xff", false, std::nullopt},
        RouteCase{"LongerScheme", "1calmora://x", false, std::nullopt},
        RouteCase{"Empty", "", false, std::nullopt}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST(WechatSuccessQueryTest, NeedsTheRouteWithItsQuestionMark)
{
    EXPECT_EQ(wechatSuccessQuery("login/wechat/success?x=1"), "x=1");
    // A question mark with nothing behind it gives an empty query, while a missing one gives no
    // query at all.
    EXPECT_EQ(wechatSuccessQuery("login/wechat/success?"), "");
    EXPECT_EQ(wechatSuccessQuery("login/wechat/success"), std::nullopt);
    EXPECT_EQ(wechatSuccessQuery("login/wechat/failure?x=1"), std::nullopt);
}

struct QueryCase {
    const char* name;
    const char* query;
    std::optional<std::pair<std::string, std::string>> expected; // user id, token
};

class WechatLoginQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(WechatLoginQueryTest, DecodesTheUserIdAndToken)
{
    const auto& example = GetParam();
    const auto login = readWechatLoginQuery(example.query);
    // Stops here on a mismatch, since the lines below read both optionals.
    ASSERT_EQ(login.has_value(), example.expected.has_value()) << example.query;
    if (login) {
        EXPECT_EQ(login->userId, example.expected->first) << example.query;
        EXPECT_EQ(login->accessToken, example.expected->second) << example.query;
    }
}

// Base64 and percent-encoding fail differently. An id that is no base64, or whose bytes are no
// UTF-8 ("%2F%2F8%3D" is "//8=", the bytes FF FF), leaves the login in place with an empty id; a
// broken escape in either value, or a token that is no UTF-8, gives no login. A plus sign stays a
// plus sign and is not read as a blank.
INSTANTIATE_TEST_SUITE_P(
    Queries, WechatLoginQueryTest,
    ::testing::Values(
        QueryCase{"Plain", kAliceQuery, std::pair{"alice", "tok+en"}},
        QueryCase{"KeysSwapped", "accessToken=t&userId=YWxpY2U%3D", std::pair{"alice", "t"}},
        QueryCase{"LaterIdWins", "userId=Ym9i&userId=YWxpY2U%3D&accessToken=t", std::pair{"alice", "t"}},
        QueryCase{"OnlyTheFirstEqualsDivides", "userId=YWxpY2U=&accessToken=t", std::pair{"alice", "t"}},
        QueryCase{"FragmentIsNoValue", "userId=YWxpY2U%3D&accessToken=t#more", std::pair{"alice", "t"}},
        QueryCase{"PlusAndChineseInToken", "userId=YWxpY2U%3D&accessToken=a+%E4%B8%AD",
                  std::pair{"alice", "a+中"}},
        QueryCase{"NoToken", "userId=YWxpY2U%3D", std::nullopt},
        QueryCase{"NoUserId", "accessToken=t", std::nullopt},
        QueryCase{"TokenNotPercentDecodable", "userId=YWxpY2U%3D&accessToken=%zz", std::nullopt},
        QueryCase{"TokenEscapeCutShort", "userId=YWxpY2U%3D&accessToken=a%2", std::nullopt},
        QueryCase{"TokenNotUtf8", "userId=YWxpY2U%3D&accessToken=%FF", std::nullopt},
        QueryCase{"TokenEncodedSurrogate", "userId=YWxpY2U%3D&accessToken=%ED%A0%80", std::nullopt},
        QueryCase{"UserIdNotBase64", "userId=not*base64&accessToken=t", std::pair{"", "t"}},
        QueryCase{"UserIdNotUtf8", "userId=%2F%2F8%3D&accessToken=t", std::pair{"", "t"}},
        QueryCase{"UserIdNotPercentDecodable", "userId=%ZZ&accessToken=t", std::nullopt}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST(PrintableUrlTest, LeavesOutTheQuery)
{
    EXPECT_EQ(printableUrl("calmora://login/wechat/success?userId=x&accessToken=secret"),
              "calmora://login/wechat/success");
    EXPECT_EQ(printableUrl("calmora://reopen"), "calmora://reopen");
}

TEST(WechatSignInWindowTest, AcceptsOneCallbackWithinTenMinutes)
{
    // The window is handed the time with each call, so ten minutes pass here without waiting.
    WechatSignInWindow window;
    const auto start = WechatSignInWindow::Clock::now();
    EXPECT_FALSE(window.consume(std::nullopt, start)) << "nothing was started";

    window.begin(start);
    EXPECT_TRUE(window.consume(std::nullopt, start + 9min));
    EXPECT_FALSE(window.consume(std::nullopt, start + 9min)) << "a callback is taken once";

    window.begin(start);
    EXPECT_FALSE(window.consume(std::nullopt, start + 10min + 1s));
    // One minute is well inside the limit, so only the refusal just before, which ended the
    // sign-in, can explain this one.
    EXPECT_FALSE(window.consume(std::nullopt, start + 1min)) << "an expired sign-in is forgotten";
}

TEST(WechatSignInWindowTest, ACarriedStateMustMatch)
{
    WechatSignInWindow window;
    const auto start = WechatSignInWindow::Clock::now();
    const auto state = window.begin(start);
    EXPECT_EQ(state.size(), 32u);
    // A wrong state is refused without using up the sign-in: the right one is still accepted on
    // the next line.
    EXPECT_FALSE(window.consume(std::string("forged"), start));
    EXPECT_TRUE(window.consume(state, start));
    // Each start gets a state of its own, so one from an earlier start does not match.
    EXPECT_NE(window.begin(start), state);
}

} // namespace
