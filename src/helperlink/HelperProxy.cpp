/*
 * Sends one request to the helper per connection and interprets the text replies. sendRequest
 * joins printing and the caller's onFailure into one error handler, while parseReply is a separate
 * step for the reply text.
 */
#include "helperlink/HelperProxy.h"

#include "helperlink/BrisktideHelperRemote.h"
#include "helperlink/LinkConnection.h"
#include "helperlink/LinkServiceNames.h"
#include "platform/BoundedJson.h"
#include "platform/Utf8Text.h"

#include <iostream>

namespace calmora {

void HelperProxy::xpcErrorHandler(const std::string& description)
{
    std::cout << "XPC connection failed: " << description << std::endl;
}

HelperProxy::ParsedReply HelperProxy::parseReply(std::string_view text)
{
    auto json = platform::parseBoundedJson(text);
    // Arrays, numbers and plain strings are valid JSON but are refused here too, since only an
    // object can be searched for "error".
    if (json.is_discarded() || !json.is_object())
        return {std::nullopt, "invalid reply: " + std::string(text)};
    const auto error = json.find("error");
    if (error == json.end())
        return {std::move(json), std::nullopt};
    if (!error->is_string())
        return {std::nullopt, "invalid error type: " + error->dump()};
    const auto& errorText = error->get_ref<const std::string&>();
    // A reply whose "error" is "Success" returns the whole object, "error" member included; "busy"
    // returns just that text as the error.
    if (platform::equalsIgnoringAsciiCase(errorText, "OK") ||
        platform::equalsIgnoringAsciiCase(errorText, "success"))
        return {std::move(json), std::nullopt};
    return {std::nullopt, errorText};
}

void HelperProxy::sendRequest(const std::function<void(BrisktideHelperProtocol& helper)>& send,
                              std::function<void()> onFailure)
{
    auto connection = LinkConnection::toService(kHelperServiceName);
    // Must come before the send, which turns the bound into a deadline.
    connection->boundReplyWait(kReplyBound);
    BrisktideHelperRemote helper(std::move(connection),
                                 [onFailure = std::move(onFailure)](const std::string& description) {
                                     xpcErrorHandler(description);
                                     if (onFailure)
                                         onFailure();
                                 });
    send(helper);
}

} // namespace calmora
