/*
 * Turns an incoming link message into a call on the wrapped notice object by comparing the
 * selector text, which has to match the table in BrisktideAppProtocol::interface(). The notices
 * have no reply, so the reply function goes unused, and an unknown selector is dropped.
 */
#include "helperlink/BrisktideAppExport.h"

namespace calmora {

BrisktideAppExport::BrisktideAppExport(std::shared_ptr<BrisktideAppProtocol> object)
    : m_object(std::move(object))
{
}

const LinkInterface& BrisktideAppExport::exportedInterface() const
{
    return BrisktideAppProtocol::interface();
}

// The duration notice needs an integer as its first argument; at(0) throws on an empty array.
void BrisktideAppExport::invoke(const LinkMessage& message, const ReplyFunction&)
{
    const auto& method = message.method;
    auto& object = *m_object;
    if (method == "sessionHistoryChanged")
        object.sessionHistoryChanged();
    else if (method == "scheduleChanged")
        object.scheduleChanged();
    else if (method == "blocklistChanged")
        object.blocklistChanged();
    else if (method == "sessionStarted")
        object.sessionStarted();
    else if (method == "sessionEndedWithDuration:")
        object.sessionEndedWithDuration(message.args.at(0).get<std::int64_t>());
}

} // namespace calmora
