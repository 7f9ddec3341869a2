/*
 * Encodes each notice as a selector with a JSON argument array and passes it through send() to the
 * connection.
 */
#include "helperlink/BrisktideAppRemote.h"

namespace calmora {

BrisktideAppRemote::BrisktideAppRemote(std::shared_ptr<LinkConnection> connection,
                                       LinkConnection::ErrorHandler onError)
    : m_connection(std::move(connection)), m_onError(std::move(onError))
{
}

// Notices expect no answer, so the reply handler is left empty. `m_onError` is passed without a
// move because later notices need it again.
void BrisktideAppRemote::send(std::string_view selector, nlohmann::json args)
{
    m_connection->send(LinkMessage{std::string(selector), std::move(args)}, LinkReplyKind::none, {},
                       m_onError);
}

void BrisktideAppRemote::sessionHistoryChanged()
{
    send("sessionHistoryChanged", nlohmann::json::array());
}

void BrisktideAppRemote::scheduleChanged()
{
    send("scheduleChanged", nlohmann::json::array());
}

void BrisktideAppRemote::blocklistChanged()
{
    send("blocklistChanged", nlohmann::json::array());
}

void BrisktideAppRemote::sessionStarted()
{
    send("sessionStarted", nlohmann::json::array());
}

// A duration of 1500 travels as [1500], and BrisktideAppExport reads it with args.at(0); the colon
// is part of the selector.
void BrisktideAppRemote::sessionEndedWithDuration(std::int64_t duration)
{
    send("sessionEndedWithDuration:", nlohmann::json::array({duration}));
}

} // namespace calmora
