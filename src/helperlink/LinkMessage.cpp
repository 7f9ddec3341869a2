#include "helperlink/LinkMessage.h"

#include "platform/BoundedJson.h"

namespace calmora {

namespace {

// Text that is not valid UTF-8 (a hand-edited file, a stray byte) is sent with replacement characters
// rather than ending the serving thread with an exception.
std::string encodeFrameText(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string LinkMessage::encode() const
{
    return encodeFrameText(nlohmann::json{{"method", method}, {"args", args}});
}

std::optional<LinkMessage> LinkMessage::decode(std::string_view frame)
{
    auto json = platform::parseBoundedJson(frame);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto method = json.find("method");
    const auto args = json.find("args");
    if (method == json.end() || !method->is_string() || args == json.end() || !args->is_array())
        return std::nullopt;
    return LinkMessage{method->get<std::string>(), *args};
}

namespace linkreply {

std::string encodeReply(const nlohmann::json& value)
{
    return encodeFrameText(nlohmann::json{{"reply", value}});
}

std::string encodeNoReply()
{
    return encodeFrameText(nlohmann::json{{"noreply", true}});
}

} // namespace linkreply

} // namespace calmora
