#pragma once

#include "helperlink/BrisktideHelperProtocol.h"
#include "helperlink/HelperServices.h"

namespace calmora {

// Answers the main program's requests inside the helper: it does no session work itself but sets
// what the session runner and the synchroniser act on within their next pass, changes the helper's
// settings, and answers queries from the current state. One per connection; it keeps no state.
class BrisktideHelper final : public BrisktideHelperProtocol {
public:
    explicit BrisktideHelper(HelperServices services);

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

    // The version reply for the bundle at `bundlePath`: {"version": "<CFBundleShortVersionString>"},
    // else {"version": "0"}.
    static std::string versionReply(const std::filesystem::path& bundlePath);

private:
    HelperServices m_services;
};

} // namespace calmora
