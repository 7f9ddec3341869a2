/*
 * Turns requests and replies into JSON text, and request text back into messages. Decoding checks
 * only the outer shape; argument kinds are left to XpcInterface::accepts.
 */
#include "helperlink/XpcMessage.h"

namespace calmora {

std::string XpcMessage::encode() const
{
    return nlohmann::json{{"method", method}, {"args", args}}.dump();
}

std::optional<XpcMessage> XpcMessage::decode(std::string_view frame)
{
    // With exceptions switched off, malformed text gives a discarded value, which the next check
    // turns into an empty result.
    auto json = nlohmann::json::parse(frame, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto method = json.find("method");
    const auto args = json.find("args");
    if (method == json.end() || !method->is_string() || args == json.end() || !args->is_array())
        return std::nullopt;
    return XpcMessage{method->get<std::string>(), *args};
}

namespace xpcreply {

std::string encodeReply(const nlohmann::json& value)
{
    // A null value still gives {"reply":null}, distinct from the no-reply frame.
    return nlohmann::json{{"reply", value}}.dump();
}

std::string encodeNoReply()
{
    return nlohmann::json{{"noreply", true}}.dump();
}

} // namespace xpcreply

} // namespace calmora
