/*
 * Records what the shell asks of its surroundings, so a test can check the requests, their
 * arguments and their order. The callbacks built by services() capture this object, and
 * sendToHelper runs its request against the same object, so callbacks and helper overrides meet in
 * record(). A test sets the reply fields before the call that reads them, then looks at journal()
 * or contains(). The mutex guards the journal alone; the reply and argument fields have no lock of
 * their own.
 */
#pragma once

#include "app/shell/AppServices.h"
#include "helperlink/BrisktideHelperProtocol.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace calmora::test {

// Stands in for the helper, the web API and standard output of the shell. Every call and every printed
// line goes into one journal, in order; helper replies are given at once when set.
class FakeAppServices : public BrisktideHelperProtocol {
public:
    // While a reply is unset, its request is still journalled but the reply callback is not
    // called, as with a helper that stays silent.
    std::optional<std::string> versionReply;
    std::optional<nlohmann::json> configReply;
    std::optional<std::string> stopReply;
    // Arguments of the helper requests that carry some.
    std::vector<nlohmann::json> configsSet;
    std::vector<std::string> userIdsReloaded;
    std::optional<LinkEndpoint> endpoint;
    int relaunches = 0;

    // The callbacks hold a plain pointer to this object, so it must outlive whatever receives
    // them.
    AppServices services()
    {
        AppServices services;
        services.helperCheck = [this] {
            record("helperCheck");
        };
        // The request runs on the caller's thread, before sendToHelper returns.
        services.sendToHelper = [this](const AppServices::HelperRequest& request) {
            request(*this);
        };
        services.updateResourcesFromServer = [this] {
            record("updateResourcesFromServer");
        };
        services.refreshUserInfo = [this](std::shared_ptr<User>, bool skip,
                                          std::function<void()> completion) {
            record(skip ? "refreshUserInfo(skip)" : "refreshUserInfo");
            if (completeRefresh)
                completion();
        };
        services.resetBlocklists = [this](const std::string& token) {
            record("resetBlocklists " + token);
        };
        services.print = [this](const std::string& line) {
            record("print " + line);
        };
        services.relaunchProgram = [this] {
            record("relaunch");
            ++relaunches;
        };
        return services;
    }

    // While false, the completion passed to refreshUserInfo is dropped; set to true, it runs
    // before that call returns.
    bool completeRefresh = false;

    // Returns a copy, so a test can loop over it while another thread appends.
    std::vector<std::string> journal()
    {
        const std::lock_guard lock(m_mutex);
        return m_journal;
    }
    // Matches a whole entry, not a part of one. It locks through journal(), so it must not be
    // called with m_mutex held.
    bool contains(const std::string& entry)
    {
        const auto lines = journal();
        return std::find(lines.begin(), lines.end(), entry) != lines.end();
    }
    // Empties the journal only; configsSet, userIdsReloaded and relaunches keep what they
    // gathered.
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_journal.clear();
    }
    void record(const std::string& entry)
    {
        const std::lock_guard lock(m_mutex);
        m_journal.push_back(entry);
    }

    void queryVersionWith(TextReply reply) override
    {
        record("queryVersionWith:");
        if (versionReply)
            reply(*versionReply);
    }
    void setAppEndpoint(const LinkEndpoint& given) override
    {
        endpoint = given; // before the entry: a test that saw the entry may read it
        record("setAppEndpoint:");
    }
    void queryConfigWith(DictionaryReply reply) override
    {
        record("queryConfigWith:");
        if (configReply)
            reply(*configReply);
    }
    void setConfig(const nlohmann::json& dictionary) override
    {
        // dump() writes compact JSON, so an entry reads setConfig: {"language":"en-US"} without
        // spaces inside the braces.
        record("setConfig: " + dictionary.dump());
        configsSet.push_back(dictionary);
    }
    void exitHelper() override { record("exitHelper"); }
    void initializeWithBundlePath(const std::string&) override { record("initializeWithBundlePath:"); }
    void reloadUserWithUserId(const std::string& userId, TextReply) override
    {
        record("reloadUserWithUserId:reply: " + userId);
        userIdsReloaded.push_back(userId);
    }
    void synchronizeNow() override { record("synchronizeNow"); }
    void executeSessionWithSessionJson(const std::string&, TextReply) override { record("executeSession"); }
    void queryActiveSessionWithReply(TextReply) override { record("queryActiveSessionWithReply:"); }
    void stopCurrentSessionWithReply(TextReply reply) override
    {
        record("stopCurrentSessionWithReply:");
        if (stopReply)
            reply(*stopReply);
    }
    void reloadSessionScheduleWithUserId(const std::string&, TextReply) override
    {
        record("reloadSessionSchedule");
    }
    void reloadBlocklistWithUuid(const std::string&) override { record("reloadBlocklistWithUuid:"); }
    void debugNotification() override { record("debugNotification"); }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_journal;
};

} // namespace calmora::test
