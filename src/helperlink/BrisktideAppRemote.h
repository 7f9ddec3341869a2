#pragma once

#include "helperlink/BrisktideAppProtocol.h"
#include "helperlink/LinkConnection.h"

#include <memory>

namespace calmora {

// The main program as the helper sees it: each notice becomes one message on the connection.
class BrisktideAppRemote final : public BrisktideAppProtocol {
public:
    BrisktideAppRemote(std::shared_ptr<LinkConnection> connection, LinkConnection::ErrorHandler onError);

    void sessionHistoryChanged() override;
    void scheduleChanged() override;
    void blocklistChanged() override;
    void sessionStarted() override;
    void sessionEndedWithDuration(std::int64_t duration) override;

private:
    void send(std::string_view selector, nlohmann::json args);

    std::shared_ptr<LinkConnection> m_connection;
    LinkConnection::ErrorHandler m_onError;
};

} // namespace calmora
