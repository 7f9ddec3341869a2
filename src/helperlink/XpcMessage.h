#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// One request on the link: {"method": "<selector>", "args": [...]}.
struct XpcMessage {
    std::string method;
    nlohmann::json args = nlohmann::json::array();

    std::string encode() const;
    // Nothing when the text is not an object with a text "method" and an array "args".
    static std::optional<XpcMessage> decode(std::string_view frame);
};

// The frames a server answers with: {"reply": <value>} or {"noreply": true}.
namespace xpcreply {
std::string encodeReply(const nlohmann::json& value);
std::string encodeNoReply();
} // namespace xpcreply

} // namespace calmora
