#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// One request on the link: {"method": "<selector>", "args": [...]}.
struct LinkMessage {
    std::string method;
    nlohmann::json args = nlohmann::json::array();

    std::string encode() const;
    // Nothing when the text is not an object with a text "method" and an array "args".
    static std::optional<LinkMessage> decode(std::string_view frame);
};

// The frames a server answers with: {"reply": <value>} or {"noreply": true}.
namespace linkreply {
std::string encodeReply(const nlohmann::json& value);
std::string encodeNoReply();
} // namespace linkreply

} // namespace calmora
