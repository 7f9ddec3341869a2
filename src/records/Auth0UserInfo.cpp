/*
 * Builds a profile from the identity service's reply and converts it to and from the stored JSON.
 * The subject and e-mail are required on both reading paths, the rest is optional. The reply and
 * the stored form use different keys, so neither reader can take the other's input.
 */
#include "records/Auth0UserInfo.h"

#include "records/Auth0Error.h"
#include "values/RecordFields.h"

namespace calmora {

Auth0UserInfo Auth0UserInfo::fromJson(const nlohmann::json& reply)
{
    auto email = recordfields::textValue(reply, "email");
    auto sub = recordfields::textValue(reply, "sub");
    if (!email || !sub)
        throw Auth0Error::missingFields();
    Auth0UserInfo info(std::move(*sub));
    info.email = std::move(*email);
    info.firstName = recordfields::textValue(reply, "given_name");
    info.lastName = recordfields::textValue(reply, "family_name");
    info.nickName = recordfields::textValue(reply, "nickname");
    // The reply's "picture" is an address and goes to pictureUrl; the picture field, which holds
    // image data, stays empty here.
    info.pictureUrl = recordfields::textValue(reply, "picture");
    return info;
}

nlohmann::json Auth0UserInfo::encode() const
{
    nlohmann::json stored = {{"sub", sub}, {"email", email}};
    // Skipping empty values keeps nulls out of the stored object, and decode reads a missing key
    // back as empty.
    const auto putOptional = [&stored](const char* key, const std::optional<std::string>& value) {
        if (value)
            stored[key] = *value;
    };
    putOptional("firstName", firstName);
    putOptional("lastName", lastName);
    putOptional("nickName", nickName);
    putOptional("pictureUrl", pictureUrl);
    putOptional("picture", picture);
    return stored;
}

Auth0UserInfo Auth0UserInfo::decode(const nlohmann::json& stored)
{
    // The subject is read first, so a record lacking both required keys fails on "sub".
    Auth0UserInfo info(recordfields::requireText(stored, "sub"));
    info.email = recordfields::requireText(stored, "email");
    info.firstName = recordfields::optionalText(stored, "firstName");
    info.lastName = recordfields::optionalText(stored, "lastName");
    info.nickName = recordfields::optionalText(stored, "nickName");
    info.pictureUrl = recordfields::optionalText(stored, "pictureUrl");
    info.picture = recordfields::optionalText(stored, "picture");
    return info;
}

} // namespace calmora
