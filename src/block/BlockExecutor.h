#pragma once

#include "records/BlockSession.h"

#include <atomic>
#include <memory>

namespace calmora {

// One running focus session. The session runner makes one per session, starts it, ticks it once a
// second and stops it once `wantsStop` is set; the helper's requests only set `wantsStop` and read the
// flags and the session.
class BlockExecutor {
public:
    explicit BlockExecutor(BlockSessionPtr session);
    virtual ~BlockExecutor() = default;
    BlockExecutor(const BlockExecutor&) = delete;
    BlockExecutor& operator=(const BlockExecutor&) = delete;

    // The session being run. While it runs it is the very object kept as the running session in the
    // settings, so it is read and changed only inside Configuration::update().
    const BlockSessionPtr session;
    // The runner stops the executor after the current tick once this is set.
    std::atomic<bool> wantsStop{false};
    // True from the executor's start to its stop.
    std::atomic<bool> isRunning{false};
};

using BlockExecutorPtr = std::shared_ptr<BlockExecutor>;

} // namespace calmora
