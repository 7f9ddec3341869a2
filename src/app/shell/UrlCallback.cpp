#include "app/shell/UrlCallback.h"

#include "platform/Base64.h"
#include "platform/SharedInstance.h"
#include "records/DateTextHelpers.h"

#include <array>
#include <random>

namespace calmora {

namespace {

constexpr std::array<std::string_view, 2> kSchemes = {"calmora", "brisktide"};
constexpr std::string_view kWechatSuccessRoute = "login/wechat/success?";

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The scheme of an address: a letter, then letters, digits, "+", "-" or ".", ended by ":". An address
// holds no blank or control character.
std::optional<std::string> schemeOf(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(text.front()))
        return std::nullopt;
    std::string scheme;
    for (const char c : text.substr(0, colon)) {
        if (!isSchemeCharacter(c))
            return std::nullopt;
        scheme.push_back(asciiLower(c));
    }
    return scheme;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xe0) == 0xc0) {
            length = 2;
            code = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            code = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

} // namespace

UrlEventRoute routeUrlEvent(std::string_view text)
{
    UrlEventRoute route;
    const auto scheme = schemeOf(text);
    if (!scheme)
        return route;
    for (const auto ours : kSchemes) {
        if (*scheme != ours)
            continue;
        route.schemeMatched = true;
        // The prefixes are compared on the text as it came, with the scheme written as we write it.
        const std::string withSlashes = std::string(ours) + "://";
        const std::string bare = std::string(ours) + ":";
        if (text.starts_with(withSlashes))
            route.remainder = std::string(text.substr(withSlashes.size()));
        else if (text.starts_with(bare))
            route.remainder = std::string(text.substr(bare.size()));
        break;
    }
    return route;
}

std::optional<std::string> wechatSuccessQuery(std::string_view remainder)
{
    if (!remainder.starts_with(kWechatSuccessRoute))
        return std::nullopt;
    return std::string(remainder.substr(kWechatSuccessRoute.size()));
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!isValidUtf8(bytes))
        return std::nullopt;
    return bytes;
}

std::optional<WechatLoginQuery> readWechatLoginQuery(std::string_view query)
{
    const auto pairs = parseQueryString(query);
    const auto userId = pairs.find("userId");
    const auto accessToken = pairs.find("accessToken");
    if (userId == pairs.end() || accessToken == pairs.end())
        return std::nullopt;
    auto token = percentDecoded(accessToken->second);
    if (!token)
        return std::nullopt;
    WechatLoginQuery login;
    login.accessToken = std::move(*token);
    if (const auto base64 = percentDecoded(userId->second)) {
        if (auto bytes = platform::base64Decode(*base64); bytes && isValidUtf8(*bytes))
            login.userId = std::move(*bytes);
    }
    return login;
}

std::string printableUrl(std::string_view text)
{
    return std::string(text.substr(0, text.find('?')));
}

namespace {

platform::SharedInstance<WechatSignInWindow>& sharedWindow()
{
    static platform::SharedInstance<WechatSignInWindow> slot;
    return slot;
}

} // namespace

std::shared_ptr<WechatSignInWindow> WechatSignInWindow::shared()
{
    return sharedWindow().getOrMake([] { return std::make_shared<WechatSignInWindow>(); });
}

void WechatSignInWindow::setShared(std::shared_ptr<WechatSignInWindow> window)
{
    sharedWindow().set(std::move(window));
}

std::string WechatSignInWindow::begin(Clock::time_point now)
{
    std::random_device source;
    std::string state;
    static constexpr std::string_view digits = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        state.push_back(digits[source() % 16]);
    const std::lock_guard lock(m_mutex);
    m_pending = Pending{state, now};
    return state;
}

bool WechatSignInWindow::consume(const std::optional<std::string>& state, Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    if (!m_pending)
        return false;
    if (now < m_pending->started || now - m_pending->started > kLifetime) {
        m_pending.reset();
        return false;
    }
    if (state && *state != m_pending->state)
        return false;
    m_pending.reset();
    return true;
}

void WechatSignInWindow::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_pending.reset();
}

} // namespace calmora
