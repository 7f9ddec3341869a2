/*
 * Turns each call of the helper's protocol into a message: the method packs its arguments into a
 * JSON array, wraps the caller's reply, and hands both to send() under its selector. send() looks
 * up the reply kind in the shared interface and passes the message to the connection with the
 * common error handler.
 */
#include "helperlink/BrisktideHelperRemote.h"

namespace calmora {

namespace {

// Adapts a text callback to the connection's JSON handler. An empty callback is allowed: the
// answer is then dropped without being read.
LinkConnection::ReplyHandler textReply(BrisktideHelperProtocol::TextReply reply)
{
    return [reply = std::move(reply)](const nlohmann::json& value) {
        if (reply)
            reply(value.get<std::string>());
    };
}

} // namespace

BrisktideHelperRemote::BrisktideHelperRemote(std::shared_ptr<LinkConnection> connection,
                                             LinkConnection::ErrorHandler onError)
    : m_connection(std::move(connection)), m_onError(std::move(onError))
{
}

// The selector must be in interface(), because the entry found is used at once for its reply kind.
// `m_onError` is copied rather than moved, as later messages need it too.
void BrisktideHelperRemote::send(std::string_view selector, nlohmann::json args,
                                 LinkConnection::ReplyHandler onReply)
{
    const auto* method = interface().find(selector);
    m_connection->send(LinkMessage{std::string(selector), std::move(args)}, method->reply, std::move(onReply),
                       m_onError);
}

void BrisktideHelperRemote::queryVersionWith(TextReply reply)
{
    send("queryVersionWith:", nlohmann::json::array(), textReply(std::move(reply)));
}

void BrisktideHelperRemote::setAppEndpoint(const LinkEndpoint& endpoint)
{
    // The braces make an object inside the argument array: for the path "/a/b" the arguments are
    // [{"endpoint": "/a/b"}], the shape that BrisktideHelperExport::invoke() reads.
    send("setAppEndpoint:", nlohmann::json::array({{{"endpoint", endpoint.socketPath}}}));
}

void BrisktideHelperRemote::queryConfigWith(DictionaryReply reply)
{
    // Not wrapped by textReply(), which would read the value as a string; a dictionary is passed
    // on as JSON.
    send("queryConfigWith:", nlohmann::json::array(),
         [reply = std::move(reply)](const nlohmann::json& value) {
             if (reply)
                 reply(value);
         });
}

void BrisktideHelperRemote::setConfig(const nlohmann::json& dictionary)
{
    // The dictionary becomes the single element of the array, since the other end takes it from
    // position 0.
    send("setConfig:", nlohmann::json::array({dictionary}));
}

void BrisktideHelperRemote::exitHelper()
{
    send("exitHelper", nlohmann::json::array());
}

void BrisktideHelperRemote::initializeWithBundlePath(const std::string& bundlePath)
{
    send("initializeWithBundlePath:", nlohmann::json::array({bundlePath}));
}

void BrisktideHelperRemote::reloadUserWithUserId(const std::string& userId, TextReply reply)
{
    send("reloadUserWithUserId:reply:", nlohmann::json::array({userId}), textReply(std::move(reply)));
}

void BrisktideHelperRemote::synchronizeNow()
{
    send("synchronizeNow", nlohmann::json::array());
}

void BrisktideHelperRemote::executeSessionWithSessionJson(const std::string& sessionJson, TextReply reply)
{
    // This selector ends in "with:" where the others with an argument and an answer end in
    // "reply:"; both ends must keep that spelling.
    send("executeSessionWithSessionJson:with:", nlohmann::json::array({sessionJson}),
         textReply(std::move(reply)));
}

void BrisktideHelperRemote::queryActiveSessionWithReply(TextReply reply)
{
    send("queryActiveSessionWithReply:", nlohmann::json::array(), textReply(std::move(reply)));
}

void BrisktideHelperRemote::stopCurrentSessionWithReply(TextReply reply)
{
    send("stopCurrentSessionWithReply:", nlohmann::json::array(), textReply(std::move(reply)));
}

void BrisktideHelperRemote::reloadSessionScheduleWithUserId(const std::string& userId, TextReply reply)
{
    send("reloadSessionScheduleWithUserId:reply:", nlohmann::json::array({userId}),
         textReply(std::move(reply)));
}

void BrisktideHelperRemote::reloadBlocklistWithUuid(const std::string& uuid)
{
    send("reloadBlocklistWithUuid:", nlohmann::json::array({uuid}));
}

void BrisktideHelperRemote::debugNotification()
{
    send("debugNotification", nlohmann::json::array());
}

} // namespace calmora
