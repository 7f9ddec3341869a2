#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace calmora {

// The tokens of a password or refresh-token grant. Never changes after creation, so one instance can
// be shared between threads.
class Auth0Token {
public:
    // A token holding only an access token (the URL sign-in gets nothing more).
    explicit Auth0Token(std::string accessToken);
    Auth0Token(std::string accessToken, std::optional<std::string> refreshToken,
               std::optional<std::string> idToken, std::optional<std::int64_t> expiresIn,
               std::optional<std::string> tokenType);

    // Reads the identity service's token reply (snake_case keys). A reply without "refresh_token" takes
    // `fallbackRefreshToken`, so a refresh grant keeps the refresh token it used. Throws
    // Auth0Error::missingFields when "access_token" is missing or not text (or `reply` is no object).
    static Auth0Token fromJson(const nlohmann::json& reply,
                               std::optional<std::string> fallbackRefreshToken = std::nullopt);

    // The stored form inside "user.json" (camelCase keys, absent values left out).
    nlohmann::json encode() const;
    // Strict reader of the stored form: throws RecordDecodingError for a missing "accessToken" or a value
    // of the wrong JSON type; null counts as absent for the optional keys.
    static Auth0Token decode(const nlohmann::json& stored);

    const std::string& accessToken() const { return m_accessToken; }
    const std::optional<std::string>& refreshToken() const { return m_refreshToken; }
    const std::optional<std::string>& idToken() const { return m_idToken; }
    const std::optional<std::int64_t>& expiresIn() const { return m_expiresIn; }
    const std::optional<std::string>& tokenType() const { return m_tokenType; }

    bool operator==(const Auth0Token&) const = default;

private:
    std::string m_accessToken;
    std::optional<std::string> m_refreshToken;
    std::optional<std::string> m_idToken;
    std::optional<std::int64_t> m_expiresIn;
    std::optional<std::string> m_tokenType;
};

// A token shortened for printing and logging: its first 6 characters followed by "...".
std::string shortenedToken(const std::string& token);

} // namespace calmora
