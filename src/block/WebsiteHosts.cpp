#include "block/WebsiteHosts.h"

#include "platform/Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace calmora {

namespace {

constexpr std::string_view kWildcard = "*.";

std::string_view withoutTrailingDot(std::string_view text)
{
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    return text;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The authority of an absolute hierarchical address ("user@host:port"), or nothing.
std::optional<std::string_view> authorityOf(std::string_view url)
{
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    const auto scheme = url.substr(0, colon);
    const bool schemeIsValid = std::isalpha(static_cast<unsigned char>(scheme.front())) &&
                               std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                                   return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                               });
    if (!schemeIsValid || url.substr(colon + 1, 2) != "//")
        return std::nullopt;
    auto authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return authority;
}

// Splits "host:port" (or "[v6]:port") into its two parts; the port part is empty when absent.
std::pair<std::string_view, std::string_view> splitHostPort(std::string_view authority)
{
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return {authority, {}};
        const auto rest = authority.substr(close + 1);
        return {authority.substr(0, close + 1), rest.starts_with(':') ? rest.substr(1) : std::string_view{}};
    }
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos)
        return {authority, {}};
    return {authority.substr(0, colon), authority.substr(colon + 1)};
}

} // namespace

std::optional<std::string> urlHost(std::string_view url)
{
    const auto authority = authorityOf(url);
    if (!authority)
        return std::nullopt;
    const auto host = withoutTrailingDot(splitHostPort(*authority).first);
    if (host.empty())
        return std::nullopt;
    return platform::asciiLower(host);
}

std::optional<int> urlPort(std::string_view url)
{
    const auto authority = authorityOf(url);
    if (!authority)
        return std::nullopt;
    const auto portText = splitHostPort(*authority).second;
    int port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc{} || end != portText.data() + portText.size())
        return std::nullopt;
    return port;
}

std::string normalizedHostEntry(std::string_view entry)
{
    return platform::asciiLower(withoutTrailingDot(entry));
}

bool hostMatchesEntry(std::string_view host, std::string_view entry)
{
    const auto normalizedHost = normalizedHostEntry(host);
    const auto normalizedEntry = normalizedHostEntry(entry);
    if (normalizedHost.empty() || normalizedEntry.empty())
        return false;
    if (normalizedEntry.starts_with(kWildcard)) {
        const auto domain = std::string_view(normalizedEntry).substr(1); // ".example.com"
        return domain.size() > 1 && normalizedHost.size() > domain.size() && endsWith(normalizedHost, domain);
    }
    return normalizedHost == normalizedEntry ||
           (normalizedHost.size() > normalizedEntry.size() && endsWith(normalizedHost, normalizedEntry) &&
            normalizedHost[normalizedHost.size() - normalizedEntry.size() - 1] == '.');
}

bool isHostNameEntry(std::string_view entry)
{
    if (entry.starts_with(kWildcard))
        entry.remove_prefix(kWildcard.size());
    entry = withoutTrailingDot(entry);
    if (entry.empty())
        return false;
    std::size_t labelLength = 0;
    for (const char c : entry) {
        if (c == '.') {
            if (labelLength == 0)
                return false;
            labelLength = 0;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
            ++labelLength;
        } else {
            return false;
        }
    }
    return labelLength > 0;
}

} // namespace calmora
