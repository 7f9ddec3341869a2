#pragma once

#include <chrono>
#include <memory>
#include <mutex>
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

// Nothing matched for text that is no address with a scheme, or whose scheme is not ours.
UrlEventRoute routeUrlEvent(std::string_view text);

// The query of the WeChat success route: the text after "login/wechat/success?"; nothing for any
// other remainder.
std::optional<std::string> wechatSuccessQuery(std::string_view remainder);

struct WechatLoginQuery {
    // Empty when the value is not percent-encoded base64 of UTF-8 text.
    std::string userId;
    std::string accessToken;
};

// Reads "userId" and "accessToken" from the query; nothing when either is missing or the token is not
// percent-decodable.
std::optional<WechatLoginQuery> readWechatLoginQuery(std::string_view query);

// Percent-decoding that refuses a malformed escape and bytes that are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// The address fit for standard output: everything before its query, so no token is ever printed.
std::string printableUrl(std::string_view text);

// The WeChat sign-in this process started and still waits for. A callback address is only believed
// while one is pending: anything on the machine can open a "calmora:" address, and without this a page
// or program could sign the person in as someone else.
class WechatSignInWindow {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::minutes kLifetime{10};

    // The process's window, made on first use; tests replace it, nullptr makes the next use start afresh.
    static std::shared_ptr<WechatSignInWindow> shared();
    static void setShared(std::shared_ptr<WechatSignInWindow> window);

    // Starts waiting for a callback; returns the random state of this sign-in, which the sign-in page
    // may carry in the QR address. A newer start replaces an older one.
    std::string begin(Clock::time_point now = Clock::now());
    // Ends the wait when a sign-in is pending, younger than kLifetime and, when the callback carries a
    // state, started with that state. True when the callback may be taken.
    bool consume(const std::optional<std::string>& state, Clock::time_point now = Clock::now());
    void cancel();

private:
    struct Pending {
        std::string state;
        Clock::time_point started;
    };
    std::mutex m_mutex;
    std::optional<Pending> m_pending;
};

} // namespace calmora
