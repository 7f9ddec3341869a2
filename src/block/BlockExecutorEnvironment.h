#pragma once

#include "block/BlockAppExecutor.h"
#include "block/BlockEngineServices.h"
#include "platform/Clock.h"

#include <functional>

namespace calmora {

// What a session executor reaches outside itself. Members left empty take the helper's real parts,
// so tests replace only what they need.
struct BlockExecutorEnvironment {
    BlockEngineServices services;
    // The time the executor stamps and compares; the system clock when null.
    const platform::Clock* clock = nullptr;
    // The process hider of the application blocker.
    BlockAppExecutor::HideApplications hideApplications;
    // Shows the blocked-application notice; default postBlockedNotification through the services'
    // notifier, when there is one.
    std::function<void()> postBlockedNotification;
    // Asks the synchroniser for a pass; default DataSynchronizer::shared().needsSync = true.
    std::function<void()> requestSync;

    // The same environment with every empty member filled in.
    BlockExecutorEnvironment withDefaults() const;
    platform::TimePoint now() const { return clock ? clock->now() : platform::systemClock().now(); }
};

} // namespace calmora
