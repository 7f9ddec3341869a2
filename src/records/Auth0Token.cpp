/*
 * Turns the identity service's token reply into an immutable token record and moves that record to
 * and from its stored JSON. The two directions differ in strictness: a reply needs just a readable
 * access token, while the stored form is read with throwing readers. Callers pass the old refresh
 * token to fromJson during a refresh, since the reply may omit it.
 */
#include "records/Auth0Token.h"

#include "records/Auth0Error.h"
#include "records/JsonIntegers.h"
#include "values/RecordFields.h"

#include <utility>

namespace calmora {

Auth0Token::Auth0Token(std::string accessToken) : m_accessToken(std::move(accessToken)) {}

Auth0Token::Auth0Token(std::string accessToken, std::optional<std::string> refreshToken,
                       std::optional<std::string> idToken, std::optional<std::int64_t> expiresIn,
                       std::optional<std::string> tokenType)
    : m_accessToken(std::move(accessToken)), m_refreshToken(std::move(refreshToken)),
      m_idToken(std::move(idToken)), m_expiresIn(expiresIn), m_tokenType(std::move(tokenType))
{
}

Auth0Token Auth0Token::fromJson(const nlohmann::json& reply, std::optional<std::string> fallbackRefreshToken)
{
    auto accessToken = recordfields::textValue(reply, "access_token");
    if (!accessToken)
        throw Auth0Error::missingFields();
    auto refreshToken = recordfields::textValue(reply, "refresh_token");
    std::optional<std::int64_t> expiresIn;
    // A missing key leaves expiresIn empty instead of failing the sign-in.
    if (const auto* value = recordfields::find(reply, "expires_in"))
        expiresIn = wholeNumber(*value);
    // The reply's own refresh token wins. With fallback "r1", a reply carrying "r2" gives "r2",
    // and one without the key gives "r1".
    return Auth0Token(
        std::move(*accessToken), refreshToken ? std::move(refreshToken) : std::move(fallbackRefreshToken),
        recordfields::textValue(reply, "id_token"), expiresIn, recordfields::textValue(reply, "token_type"));
}

nlohmann::json Auth0Token::encode() const
{
    nlohmann::json stored = {{"accessToken", m_accessToken}};
    if (m_refreshToken)
        stored["refreshToken"] = *m_refreshToken;
    if (m_idToken)
        stored["idToken"] = *m_idToken;
    if (m_expiresIn)
        stored["expiresIn"] = *m_expiresIn;
    if (m_tokenType)
        stored["tokenType"] = *m_tokenType;
    return stored;
}

Auth0Token Auth0Token::decode(const nlohmann::json& stored)
{
    // C++ leaves the order of these argument reads open, so with several bad keys it is not fixed
    // which one the error names.
    return Auth0Token(recordfields::requireText(stored, "accessToken"),
                      recordfields::optionalText(stored, "refreshToken"),
                      recordfields::optionalText(stored, "idToken"), optionalWholeNumber(stored, "expiresIn"),
                      recordfields::optionalText(stored, "tokenType"));
}

// substr stops at the end of a short text, so "abc" becomes "abc..." and an empty token "...".
std::string shortenedToken(const std::string& token)
{
    // Counted in bytes: tokens are ASCII, and a cut inside a multi-byte character only affects printing.
    return token.substr(0, 6) + "...";
}

} // namespace calmora
