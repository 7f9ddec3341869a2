#include "network/SecretText.h"

#include "records/Auth0Token.h"

#include <nlohmann/json.hpp>

#include <array>

namespace calmora {

namespace {

bool isSecretKey(const std::string& key)
{
    static constexpr std::array<std::string_view, 9> keys = {"access_token", "refresh_token", "id_token",
                                                             "accessToken",  "refreshToken",  "idToken",
                                                             "password",     "client_secret", "clientSecret"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool shortenSecrets(nlohmann::json& value)
{
    bool changed = false;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretKey(it.key()) && it->is_string()) {
                *it = shortenedToken(it->get<std::string>());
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
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !shortenSecrets(parsed))
        return std::string(body);
    return parsed.dump();
}

} // namespace calmora
