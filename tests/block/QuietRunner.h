#pragma once

#include "block/BlockExecutorContainer.h"

namespace calmora::test {

// A runner environment around `executor` that passes without pausing, tells the main program nothing,
// asks for no sync and shows no notice; a test fills in the parts it looks at.
inline BlockExecutorContainer::Environment quietRunnerEnvironment(BlockExecutorEnvironment executor = {})
{
    BlockExecutorContainer::Environment environment;
    environment.executor = std::move(executor);
    environment.sleep = [](std::optional<platform::TimePoint>) {
    };
    environment.notifySessionStarted = [] {
    };
    environment.notifySessionEnded = [](std::int64_t) {
    };
    environment.requestSync = [](bool) {
    };
    environment.executor.requestSync = [] {
    };
    environment.executor.postBlockedNotification = [] {
    };
    return environment;
}

// A ten-minute session "Focus" from now with `blocklist`.
inline BlockSessionPtr focusSession(BlocklistPtr blocklist)
{
    auto session = std::make_shared<BlockSession>();
    session->mode = "Focus";
    session->startTime = std::chrono::system_clock::now();
    session->endTime = *session->startTime + std::chrono::minutes(10);
    session->blocklist = std::move(blocklist);
    return session;
}

} // namespace calmora::test
