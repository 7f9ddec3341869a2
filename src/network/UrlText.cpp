/*
 * Encodes text byte by byte for form bodies and URL paths, and checks and compares addresses with
 * libcurl's URL parser. Both encoders work on raw bytes, so a UTF-8 character outside ASCII
 * becomes one escape per byte. Validation and origin extraction both go through parseUrl, which
 * accepts http and https alone. Small owning types release the parser's handle and strings on
 * every return path.
 */
#include "network/UrlText.h"

#include "platform/Utf8Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace calmora {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char byte)
{
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xf];
}

std::string formComponent(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        // isalnum follows the C locale and may accept bytes from 0x80 up, so the second test keeps
        // to ASCII. "a b&é" in UTF-8 becomes "a+b%26%C3%A9".
        if (std::isalnum(c) != 0 && c < 0x80)
            out += static_cast<char>(c);
        else if (c == '*' || c == '-' || c == '.' || c == '_')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
            appendEscaped(out, c);
    }
    return out;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Owns one string from curl_url_get, which the caller must free. curl_free accepts null, so a part
// that was never filled needs no check.
struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

std::unique_ptr<CURLU, UrlDeleter> parseUrl(const std::string& url)
{
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    // With flags 0 libcurl guesses no scheme, so a bare "example.com" fails here.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return nullptr;
    CurlText scheme;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK)
        return nullptr;
    const std::string lower = platform::asciiLower(scheme.text);
    if (lower != "http" && lower != "https")
        return nullptr;
    return parsed;
}

} // namespace

std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        out += formComponent(name);
        out += '=';
        out += formComponent(value);
    }
    return out;
}

std::string percentEncodePathSegment(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        if ((std::isalnum(c) != 0 && c < 0x80) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

bool isValidHttpUrl(const std::string& url)
{
    return parseUrl(url) != nullptr;
}

std::optional<std::string> urlOrigin(const std::string& url)
{
    auto parsed = parseUrl(url);
    if (!parsed)
        return std::nullopt;
    CurlText scheme, host, port;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_PORT, &port.text, CURLU_DEFAULT_PORT) != CURLUE_OK)
        return std::nullopt;
    return platform::asciiLower(std::string(scheme.text) + "://" + host.text + ":" + port.text);
}

} // namespace calmora
