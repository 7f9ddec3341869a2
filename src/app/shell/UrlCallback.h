#pragma once

#include "screens/common/WechatSignInWindow.h"

#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// Reading the addresses that the desktop hands to the program through its scheme handlers
// ("calmora:" and "brisktide:"). The only route is the end of a WeChat QR sign-in.

// What an opened address asks for.
struct UrlEventRoute {
    // The scheme is one of ours (compared without regard to case): the event is worth a line.
    bool schemeMatched = false;
    // The text after "scheme://" or "scheme:", when the text begins with our scheme written exactly so.
    std::optional<std::string> remainder;
};

// Nothing matched for text that is no address with a scheme (a blank, a control character or a broken
// escape make it none), or whose scheme is not ours.
UrlEventRoute routeUrlEvent(std::string_view text);

// The query of the WeChat success route: the text after "login/wechat/success?"; nothing for any
// other remainder.
std::optional<std::string> wechatSuccessQuery(std::string_view remainder);

struct WechatLoginQuery {
    // Empty when the value is not percent-encoded base64 of UTF-8 text.
    std::string userId;
    std::string accessToken;
};

// Reads "userId" and "accessToken" from the query; nothing when either is missing, the query holds a
// malformed escape, or the token's bytes are not UTF-8.
std::optional<WechatLoginQuery> readWechatLoginQuery(std::string_view query);

// The address fit for standard output: everything before its query, so no token is ever printed.
std::string printableUrl(std::string_view text);

} // namespace calmora
