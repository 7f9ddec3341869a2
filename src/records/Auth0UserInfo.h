#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace calmora {

// The signed-in person's profile. A plain value: `User` keeps one and merges fetched ones into it.
struct Auth0UserInfo {
    std::string sub; // the identity service's subject; becomes the user id at sign-in
    std::string email;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> nickName;
    std::optional<std::string> pictureUrl; // address of the avatar image
    std::optional<std::string> picture;    // the downloaded avatar as base64 text, kept so it is fetched once
    bool pictureUpdated = false;           // a picture download was started in this run; never stored

    // A profile that knows only its subject: empty e-mail, nothing else.
    explicit Auth0UserInfo(std::string subject = {}) : sub(std::move(subject)) {}

    // Reads the identity service's profile reply (snake_case keys). Throws Auth0Error::missingFields when
    // "email" or "sub" is missing or not text (or `reply` is no object); other values that are not text
    // read as absent.
    static Auth0UserInfo fromJson(const nlohmann::json& reply);

    // The stored form inside "user.json" (camelCase keys, absent values left out, pictureUpdated never).
    nlohmann::json encode() const;
    // Strict reader of the stored form: throws RecordDecodingError for a missing "sub" or "email" or a
    // value of the wrong JSON type; null counts as absent for the optional keys; pictureUpdated is false.
    static Auth0UserInfo decode(const nlohmann::json& stored);

    bool operator==(const Auth0UserInfo&) const = default;
};

} // namespace calmora
