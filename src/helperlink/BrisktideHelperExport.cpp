/*
 * Maps a received message onto the helper object: invoke() compares the method name with the
 * protocol's selectors and calls the matching method with its arguments read from JSON. Answers
 * travel back through the reply function passed along with the message.
 */
#include "helperlink/BrisktideHelperExport.h"

namespace calmora {

BrisktideHelperExport::BrisktideHelperExport(std::shared_ptr<BrisktideHelperProtocol> object)
    : m_object(std::move(object))
{
}

const LinkInterface& BrisktideHelperExport::exportedInterface() const
{
    return BrisktideHelperProtocol::interface();
}

// Each name here has to equal its selector in BrisktideHelperProtocol::interface() to the letter,
// colons included; a name that matches no branch calls nothing and replies nothing. Arguments go
// by position, with the reply not among them: "reloadUserWithUserId:reply:" reads only text(0).
void BrisktideHelperExport::invoke(const LinkMessage& message, const ReplyFunction& reply)
{
    const auto& method = message.method;
    const auto& args = message.args;
    const auto text = [&](std::size_t index) {
        return args.at(index).get<std::string>();
    };
    // Holds `reply` by reference, so it may be called only until invoke() returns.
    const BrisktideHelperProtocol::TextReply textReply = [&reply](const std::string& value) {
        reply(value);
    };
    // Only dereferenced from here on: the export must be built with an object, not an empty
    // pointer.
    auto& object = *m_object;

    if (method == "queryVersionWith:")
        object.queryVersionWith(textReply);
    else if (method == "setAppEndpoint:")
        object.setAppEndpoint(LinkEndpoint{args.at(0).at("endpoint").get<std::string>()});
    else if (method == "queryConfigWith:")
        object.queryConfigWith([&reply](const nlohmann::json& value) { reply(value); });
    else if (method == "setConfig:")
        object.setConfig(args.at(0));
    else if (method == "exitHelper")
        object.exitHelper();
    else if (method == "initializeWithBundlePath:")
        object.initializeWithBundlePath(text(0));
    else if (method == "reloadUserWithUserId:reply:")
        object.reloadUserWithUserId(text(0), textReply);
    else if (method == "synchronizeNow")
        object.synchronizeNow();
    else if (method == "executeSessionWithSessionJson:with:")
        object.executeSessionWithSessionJson(text(0), textReply);
    else if (method == "queryActiveSessionWithReply:")
        object.queryActiveSessionWithReply(textReply);
    else if (method == "stopCurrentSessionWithReply:")
        object.stopCurrentSessionWithReply(textReply);
    else if (method == "reloadSessionScheduleWithUserId:reply:")
        object.reloadSessionScheduleWithUserId(text(0), textReply);
    else if (method == "reloadBlocklistWithUuid:")
        object.reloadBlocklistWithUuid(text(0));
    else if (method == "debugNotification")
        object.debugNotification();
}

} // namespace calmora
