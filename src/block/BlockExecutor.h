#pragma once

#include "block/BlockAppExecutor.h"
#include "block/BlockExecutorEnvironment.h"
#include "block/WebsiteBlocking.h"
#include "records/BlockSession.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace calmora {

// One running focus session. The session runner makes one per session, starts it, ticks it once a
// second and stops it once `wantsStop` is set; the helper's requests only set `wantsStop` and read
// the phase and the session. Everything else runs on the runner's thread.
class BlockExecutor {
public:
    enum class Phase { made, running, stopped };

    // Resolves the session's blocklist (carried, else by its mode) and exception list (carried, else
    // the stored one, else the built-in one) and makes the blockers that were asked for. The signed-in
    // user of this moment (User::recordsUserId) is the one the finished session is recorded for.
    BlockExecutor(BlockSessionPtr session, bool blockApps, bool blockWebsites,
                  BlockExecutorEnvironment environment = {});
    ~BlockExecutor();
    BlockExecutor(const BlockExecutor&) = delete;
    BlockExecutor& operator=(const BlockExecutor&) = delete;

    // Switches proxy mode on when set, stamps the actual start (a resumed session keeps its own) and
    // keeps the session as the running session in "config.json".
    void start();
    // Blocks for one second's worth: hides blocked applications, hands the running browsers to the
    // website blocker, and sets `wantsStop` once the planned duration has passed.
    void tick();
    // Stamps the actual end, writes the history row (or keeps the session until it can be written),
    // clears the running session, asks for a sync and switches proxy mode off. A session that can be
    // neither recorded nor kept stays the running session in "config.json", ended, for the next start
    // to record.
    void stop();
    // Reloads the exception list ("exceptionlist") or the session's own blocklist into both blockers.
    void reloadBlocklist(const std::string& uuid);
    // Waits for the website checks under way (see WebsiteBlocking::finishChecks()).
    void finishChecks();

    // The session being run. While it runs it is the very object kept as the running session in the
    // settings, so it is read and changed only inside Configuration::update().
    const BlockSessionPtr session;
    // The runner stops the executor after the current tick once this is set.
    std::atomic<bool> wantsStop{false};
    std::atomic<Phase> phase{Phase::made};
    bool isRunning() const { return phase == Phase::running; }

    const std::optional<BlockAppExecutor>& blockAppExecutor() const { return m_blockAppExecutor; }
    bool enableProxy() const { return m_enableProxy; }
    const std::optional<std::string>& proxyAdapter() const { return m_proxyAdapter; }
    // The user the session is recorded for.
    const std::optional<std::string>& userId() const { return m_userId; }

    // The history row of a finished session, written into `userId`'s history when all four times are
    // known. A session already recorded is not recorded twice; one whose row cannot be written now is
    // kept until a later attempt writes it. False when it is neither recorded nor kept.
    static bool recordInHistory(const BlockSession& session, const std::optional<std::string>& userId);

private:
    BlockExecutorEnvironment m_environment;
    std::optional<std::string> m_userId;
    std::optional<std::string> m_userFolder;
    std::optional<BlockAppExecutor> m_blockAppExecutor;
    std::shared_ptr<WebsiteBlocking> m_blockWebsiteExecutor;
    bool m_enableProxy = false;
    // Whether start() pointed the desktop's proxy setting at our file, so stop() sets it back.
    bool m_proxySet = false;
    std::optional<std::string> m_proxyAdapter;
    // A resumed session whose planned end had passed before it was started again: it ran to its end
    // while the helper was down, so that end is its actual end.
    bool m_endedWhileAway = false;
};

using BlockExecutorPtr = std::shared_ptr<BlockExecutor>;

} // namespace calmora
