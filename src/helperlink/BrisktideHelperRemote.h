#pragma once

#include "helperlink/BrisktideHelperProtocol.h"
#include "helperlink/LinkConnection.h"

#include <memory>

namespace calmora {

// The helper as the main program sees it: each call becomes one message on the connection; replies
// and failures arrive on a thread of the connection. (The remote object proxy of a connection.)
class BrisktideHelperRemote final : public BrisktideHelperProtocol {
public:
    BrisktideHelperRemote(std::shared_ptr<LinkConnection> connection, LinkConnection::ErrorHandler onError);

    void queryVersionWith(TextReply reply) override;
    void setAppEndpoint(const LinkEndpoint& endpoint) override;
    void queryConfigWith(DictionaryReply reply) override;
    void setConfig(const nlohmann::json& dictionary) override;
    void exitHelper() override;
    void initializeWithBundlePath(const std::string& bundlePath) override;
    void reloadUserWithUserId(const std::string& userId, TextReply reply) override;
    void synchronizeNow() override;
    void executeSessionWithSessionJson(const std::string& sessionJson, TextReply reply) override;
    void queryActiveSessionWithReply(TextReply reply) override;
    void stopCurrentSessionWithReply(TextReply reply) override;
    void reloadSessionScheduleWithUserId(const std::string& userId, TextReply reply) override;
    void reloadBlocklistWithUuid(const std::string& uuid) override;
    void debugNotification() override;

private:
    void send(std::string_view selector, nlohmann::json args, LinkConnection::ReplyHandler onReply = {});

    std::shared_ptr<LinkConnection> m_connection;
    LinkConnection::ErrorHandler m_onError;
};

} // namespace calmora
