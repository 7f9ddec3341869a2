#pragma once

#include "records/BlockSession.h"

#include <optional>
#include <string>

namespace calmora {

// What the helper's request service asks of the session runner. The block engine's runner
// (BlockExecutorContainer) implements it, so this library never depends on the engine. Every
// operation returns at once; the runner applies the change on its next pass. Operations that
// look at or replace the current executor or the waiting session do so under the runner's one lock.
class SessionRunnerControl {
public:
    // What the runner holds, as the status queries see it.
    enum class ExecutorState {
        none,        // no executor
        notRunning,  // an executor that is not running; it has just been dropped
        terminating, // the running executor has been told to stop
        running,     // the executor runs and has not been told to stop
    };
    struct ActiveSession {
        ExecutorState state = ExecutorState::none;
        std::string sessionJson; // the running session's JSON when state is running
    };

    virtual ~SessionRunnerControl() = default;

    // Tells the current executor, if any, to stop (running or not) and keeps `session` as the next
    // session, replacing one still waiting. The session is on disk when this returns, so a helper
    // that ends before starting it starts it when it comes back. A session that cannot be put on disk
    // is refused and changes nothing: returns why, else nullopt.
    virtual std::optional<std::string> acceptSession(BlockSessionPtr session) = 0;
    // The current state; an executor that is not running is dropped as it is reported.
    virtual ActiveSession queryActiveSession() = 0;
    // Tells a running executor to stop; drops one that is not running. Returns the state found
    // (terminating counts as running: it is told to stop again).
    virtual ExecutorState stopCurrentSession() = 0;

    // `userId` is the user to load; empty: whoever "currentUser" names.
    virtual void requestUserReload(std::string userId) = 0;
    virtual void requestScheduleReload() = 0;
    // Replaces any uuid still waiting.
    virtual void requestBlocklistReload(std::string uuid) = 0;
    virtual void requestQuit() = 0;
};

} // namespace calmora
