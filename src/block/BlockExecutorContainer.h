#pragma once

#include "block/BlockExecutor.h"
#include "helperlink/SessionRunnerControl.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace calmora {

// The helper's one session runner. It makes one pass per second; the helper's requests (through
// SessionRunnerControl) set the fields below, which the pass reads. The flags are atomics; the current
// executor, the waiting session and the blocklist uuid share one lock, so a status query and the pass
// never both clear or replace the executor, and no session is lost or freed while in use.
class BlockExecutorContainer : public SessionRunnerControl {
public:
    // The process's runner, created on first use.
    static std::shared_ptr<BlockExecutorContainer> shared();
    // Replaces the process's runner (tests); nullptr makes the next use create it afresh.
    static void setShared(std::shared_ptr<BlockExecutorContainer> container);

    BlockExecutorContainer() = default;
    BlockExecutorContainer(const BlockExecutorContainer&) = delete;
    BlockExecutorContainer& operator=(const BlockExecutorContainer&) = delete;

    // The loop ends after the pass that finds it set.
    std::atomic<bool> wantsQuit{false};
    // Rebuild the signed-in user on the next pass.
    std::atomic<bool> userIdNeedsReload{false};
    // Re-read the signed-in user's active schedules on the next pass.
    std::atomic<bool> scheduleManagerNeedsReload{false};

    // The executor of the running session, if any.
    BlockExecutorPtr executor() const;
    void setExecutor(BlockExecutorPtr executor);
    // Empties `executor` only while it still holds `expected`; false when something else holds it.
    bool clearExecutor(const BlockExecutorPtr& expected);

    // A session handed over by the main program, started on the next pass once no executor is left.
    BlockSessionPtr nextSession() const;
    void setNextSession(BlockSessionPtr session);
    // The waiting session, emptied, but only when no executor is held; nullptr otherwise.
    BlockSessionPtr takeNextSessionIfIdle();

    // The uuid of a blocklist to reload into the running executor.
    std::optional<std::string> blocklistNeedsReload() const;
    void setBlocklistNeedsReload(std::optional<std::string> uuid);
    std::optional<std::string> takeBlocklistNeedsReload();

    // SessionRunnerControl
    void acceptSession(BlockSessionPtr session) override;
    ActiveSession queryActiveSession() override;
    ExecutorState stopCurrentSession() override;
    void requestUserReload() override;
    void requestScheduleReload() override;
    void requestBlocklistReload(std::string uuid) override;
    void requestQuit() override;

private:
    mutable std::mutex m_mutex;
    BlockExecutorPtr m_executor;
    BlockSessionPtr m_nextSession;
    std::optional<std::string> m_blocklistNeedsReload;
};

} // namespace calmora
