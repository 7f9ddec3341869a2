#include "network/SecretText.h"

#include "platform/BoundedJson.h"
#include "records/Auth0Token.h"

#include <nlohmann/json.hpp>

#include <array>

namespace calmora {

namespace {

bool isTokenKey(const std::string& key)
{
    static constexpr std::array<std::string_view, 6> keys = {"access_token", "refresh_token", "id_token",
                                                             "accessToken",  "refreshToken",  "idToken"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A password or client secret may be short enough that even a few of its characters give it away,
// so none of them is shown; a long random token keeps a prefix to tell tokens apart.
bool isPasswordKey(const std::string& key)
{
    static constexpr std::array<std::string_view, 3> keys = {"password", "client_secret", "clientSecret"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool shortenSecrets(nlohmann::json& value)
{
    bool changed = false;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if ((isTokenKey(it.key()) || isPasswordKey(it.key())) && it->is_string()) {
                *it = isPasswordKey(it.key()) ? std::string("...") : shortenedToken(it->get<std::string>());
                changed = true;
            } else {
                changed = shortenSecrets(*it) || changed;
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            changed = shortenSecrets(element) || changed;
    }
    return changed;
}

} // namespace

std::string withSecretsShortened(std::string_view body)
{
    nlohmann::json parsed = platform::parseBoundedJson(body);
    if (parsed.is_discarded() || !shortenSecrets(parsed))
        return std::string(body);
    return parsed.dump();
}

} // namespace calmora
