/*
 * Builds the error values and the text shown for them. The factories all go through the private
 * constructor, which works out the description once and stores it, so that what() only hands out a
 * pointer to finished text. An httpError without a message of its own falls back on
 * httpStatusText(); the other kinds look their text up through localizedText().
 */
#include "records/Auth0Error.h"

#include "platform/Localization.h"

#include <string_view>
#include <utility>

namespace calmora {

namespace {

// Fills the first "%s" (or "%@") of a looked-up pattern; a translation without a placeholder is kept.
std::string fillPlaceholder(std::string pattern, const std::string& value)
{
    // "%s" is searched for in the whole pattern before "%@" is tried: "%@ or %s" filled with "x"
    // becomes "%@ or x". Returning after one replacement also keeps a placeholder inside `value`
    // from being filled.
    for (std::string_view placeholder : {"%s", "%@"}) {
        if (auto at = pattern.find(placeholder); at != std::string::npos) {
            pattern.replace(at, placeholder.size(), value);
            return pattern;
        }
    }
    return pattern;
}

} // namespace

Auth0Error::Auth0Error(Kind kind, int statusCode, std::optional<std::string> message)
    : m_kind(kind), m_statusCode(statusCode), m_message(std::move(message))
{
    // Runs in the body because errorDescription() reads the kind, status code and message, which
    // must be set by then.
    m_description = errorDescription();
}

Auth0Error Auth0Error::httpError(int statusCode, std::optional<std::string> message)
{
    return Auth0Error(Kind::httpError, statusCode, std::move(message));
}

Auth0Error Auth0Error::unexpected(std::string text)
{
    return Auth0Error(Kind::unexpected, 0, std::move(text));
}

Auth0Error Auth0Error::invalidInput()
{
    return Auth0Error(Kind::invalidInput, 0, std::nullopt);
}
Auth0Error Auth0Error::invalidResponse()
{
    return Auth0Error(Kind::invalidResponse, 0, std::nullopt);
}
Auth0Error Auth0Error::invalidResponse(std::string detail)
{
    auto error = invalidResponse();
    // Set after construction, so the stored description does not contain it; operator== does not
    // compare it either.
    error.m_detail = std::move(detail);
    return error;
}
Auth0Error Auth0Error::missingFields()
{
    return Auth0Error(Kind::missingFields, 0, std::nullopt);
}

std::string Auth0Error::errorDescription() const
{
    switch (m_kind) {
    case Kind::httpError:
        // A message that is present wins even when it is empty: httpError(404, "") is described by
        // an empty string, httpError(404) by "Http code 404: not found".
        if (m_message)
            return *m_message;
        return "Http code " + std::to_string(m_statusCode) + ": " + httpStatusText(m_statusCode);
    case Kind::unexpected:
        return fillPlaceholder(platform::localizedText("Unexpected error: %s"), m_message.value_or(""));
    case Kind::invalidInput:
        return platform::localizedText("Invalid input");
    case Kind::invalidResponse:
        return platform::localizedText("Invalid response");
    case Kind::missingFields:
        return platform::localizedText("Missing fields");
    }
    // Reached only by a value outside the enumeration, since every kind returns above.
    return {};
}

// Looks for a phrase of the exact code first, then for one of its hundred.
std::string httpStatusText(int statusCode)
{
    switch (statusCode) {
    case 100:
        return "continue";
    case 101:
        return "switching protocols";
    case 200:
        return "no error";
    case 201:
        return "created";
    case 202:
        return "accepted";
    case 203:
        return "non-authoritative information";
    case 204:
        return "no content";
    case 205:
        return "reset content";
    case 206:
        return "partial content";
    case 300:
        return "multiple choices";
    case 301:
        return "moved permanently";
    case 302:
        return "found";
    case 303:
        return "see other";
    case 304:
        return "unmodified";
    case 305:
        return "needs proxy";
    case 307:
        return "redirected";
    case 400:
        return "bad request";
    case 401:
        return "unauthorized";
    case 402:
        return "payment required";
    case 403:
        return "forbidden";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 406:
        return "unacceptable";
    case 407:
        return "proxy authentication required";
    case 408:
        return "request timed out";
    case 409:
        return "conflict";
    case 410:
        return "no longer exists";
    case 411:
        return "length required";
    case 412:
        return "precondition failed";
    case 413:
        return "request too large";
    case 414:
        return "requested URL too long";
    case 415:
        return "unsupported media type";
    case 416:
        return "requested range not satisfiable";
    case 417:
        return "expectation failed";
    case 429:
        return "too many requests";
    case 500:
        return "internal server error";
    case 501:
        return "unimplemented";
    case 502:
        return "bad gateway";
    case 503:
        return "service unavailable";
    case 504:
        return "gateway timed out";
    case 505:
        return "unsupported version";
    default:
        break;
    }
    // Codes without a case land here: 299 gives "success", 306 "redirected" and 418 "client
    // error".
    if (statusCode >= 100 && statusCode < 200)
        return "informational";
    if (statusCode >= 200 && statusCode < 300)
        return "success";
    if (statusCode >= 300 && statusCode < 400)
        return "redirected";
    if (statusCode >= 400 && statusCode < 500)
        return "client error";
    if (statusCode >= 500 && statusCode < 600)
        return "server error";
    // Codes outside 100 to 599, such as 0 or 600, also read as a server error, so the result is
    // never empty.
    return "server error";
}

} // namespace calmora
