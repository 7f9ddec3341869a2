#pragma once

#include "block/BlockExecutor.h"
#include "block/BlockExecutorEnvironment.h"
#include "block/NoticePoster.h"
#include "helperlink/SessionRunnerControl.h"
#include "platform/WakingFlag.h"
#include "records/SessionSchedule.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace calmora {

// The helper's one session runner. Its loop makes passes on a thread of its own: it applies what the
// helper's requests asked for (they only set the fields below, through SessionRunnerControl), ticks the
// running session, stops it when it is due and, when none runs, starts the next one: the one handed
// over, else the one running when the helper last ended, else one for a schedule active now. A session
// runs on one pass per second; without one the loop sleeps until the next schedule's start. A request
// wakes it at once.
//
// The flags are atomics; the current executor, the waiting session, the pending user id and the
// blocklist uuid share one lock, so a status query and the pass never both clear or replace the
// executor, and no session is lost or freed while in use. The schedules are the runner's own.
//
// A handed-over session is on disk (RequestedSessionFile.h) before acceptSession() returns, so the
// helper's "OK" holds even when the helper dies before the pass that starts it; run() takes it up
// again at start-up. A second lock orders those writes, so the file always holds the newest request.
class BlockExecutorContainer : public SessionRunnerControl {
public:
    struct Environment {
        // Given to every executor the runner makes; its clock is also the runner's.
        BlockExecutorEnvironment executor;
        // The pause between passes, until `until` (on the executor's clock; none: no end). Default: a
        // wait that a request and requestQuit() cut short.
        std::function<void(std::optional<platform::TimePoint> until)> sleep;
        // The notices to the main program; default: through helperDelegate(), when there is one.
        std::function<void()> notifySessionStarted;
        std::function<void(std::int64_t duration)> notifySessionEnded;
        // Asks the synchroniser for a pass; `full` also forgets the last sync time. Default: the
        // helper's DataSynchronizer.
        std::function<void(bool full)> requestSync;
        // Shows the blocked-application notice and may wait for the desktop; default
        // postBlockedNotification through the executor's services' notifier, when there is one. Unless
        // `executor` posts notices its own way, the runner shows them from a worker of its own, so a desktop
        // that is slow to answer never holds up a pass.
        std::function<void()> showBlockedNotice;
    };

    // The process's runner: the one the helper's entry installs with the desktop's parts, else one
    // created on first use with the helper's other real parts.
    static std::shared_ptr<BlockExecutorContainer> shared();
    // Replaces the process's runner (tests); nullptr makes the next use create it afresh.
    static void setShared(std::shared_ptr<BlockExecutorContainer> container);

    explicit BlockExecutorContainer(Environment environment = {});
    // Ends and joins the loop's thread when it still runs.
    ~BlockExecutorContainer() override;
    BlockExecutorContainer(const BlockExecutorContainer&) = delete;
    BlockExecutorContainer& operator=(const BlockExecutorContainer&) = delete;

    // Starts run() on the runner's own thread and returns at once.
    void start();
    // Asks the loop to end and waits for its thread.
    void stopAndJoin();
    // Once the loop has ended: lets go of the running session's executor once its website checks have
    // ended, so that none of its threads runs on past the helper's end. The session stays in
    // "config.json", to be resumed at the next start.
    void releaseExecutor();
    // The loop: starts the local server, loads the schedules, records the sessions kept unrecorded,
    // takes up a requested session kept on disk, asks for a full sync, then passes until `wantsQuit`;
    // at the end, saves the end of a stopped session once more when that failed so far, writes
    // "config.json" once more while a session runs (so it holds all that session counted), and stops the
    // local server.
    void run();
    // One pass, in this order: the end of a stopped session that "config.json" does not hold yet, user
    // reload, the running session (blocklist reload, tick, stop when due), schedule reload, a kept
    // request that could not be read before, and when no session runs, a proxy setting left to put back
    // and the next session.
    void runPass();
    // When the pass after one that has just run is due: a second on while a session runs (or when a
    // pass failed, something that could not be done for a moment waits to be tried again, or a
    // schedule is active without its session), else the next schedule's start; nothing when no
    // schedule is to come.
    std::optional<platform::TimePoint> nextPassTime(bool passFailed) const;

    // A new session for the first schedule active now; a one-off schedule is then marked deleted and
    // leaves the list.
    BlockSessionPtr nextScheduledSession();
    // The session stored as running in "config.json", unchanged; nothing for one that has ended (left
    // there because it could be neither recorded nor kept).
    BlockSessionPtr resumeLastSession();
    // Records an ended session left in "config.json" and then removes it there; on failure it stays.
    void recordEndedSession();
    // A session a request handed over before the helper last ended and that never became the running
    // session: handed over again, as if it had just arrived, unless a request since has replaced it.
    // One that is the running session in "config.json" after all is left to resumeLastSession().
    // Without an actual start it takes its planned start, so one whose end passed meanwhile is
    // recorded from its start to its planned end. A file that cannot be read for the moment is read
    // again on every pass until it can be, or a new request replaces it.
    void restoreRequestedSession();
    // The active schedules the runner knows (runner's thread only).
    const std::vector<SessionSchedule>& schedules() const { return m_schedules; }

    // The loop ends after the pass that finds it set.
    std::atomic<bool> wantsQuit{false};
    // Rebuild the signed-in user on the next pass.
    platform::WakingFlag userIdNeedsReload{[this] {
        wake();
    }};
    // Re-read the signed-in user's active schedules on the next pass.
    platform::WakingFlag scheduleManagerNeedsReload{[this] {
        wake();
    }};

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
    std::optional<std::string> acceptSession(BlockSessionPtr session) override;
    ActiveSession queryActiveSession() override;
    ExecutorState stopCurrentSession() override;
    void requestUserReload(std::string userId) override;
    void requestScheduleReload() override;
    void requestBlocklistReload(std::string uuid) override;
    void requestQuit() override;

private:
    void reloadUser();
    void reloadSchedules();
    void runExecutorStep(const BlockExecutorPtr& executor);
    // Writes "config.json" again while it does not hold the end of the last stopped session; the log
    // says when it does, or, `exiting`, that it still does not.
    void saveEndedSession(bool exiting);
    void startNextSession();
    // Keeps `session` as the next session and tells the current executor, if any, to stop.
    void handOver(BlockSessionPtr session);
    // Removes the kept request once `sessionId` runs, unless a later request has replaced it.
    void forgetStartedRequest(const std::string& sessionId);
    // A session still stored in "config.json" that the session about to start replaces is recorded
    // first; one that has not ended ends now, at the latest at its planned end.
    void recordReplacedSession(const BlockSession& replacement);
    // stopCurrentSession() but the wake-up: what the state was, with the stop noted.
    ExecutorState markStopWanted();
    // Cuts the pause between passes short.
    void wake();

    std::unique_ptr<NoticePoster> m_notices;
    Environment m_environment;
    std::vector<SessionSchedule> m_schedules;
    // The stopped session whose end "config.json" does not hold yet (runner's thread only).
    std::optional<std::string> m_unsavedEnd;

    mutable std::mutex m_mutex;
    BlockExecutorPtr m_executor;
    BlockSessionPtr m_nextSession;
    std::optional<std::string> m_blocklistNeedsReload;
    std::optional<std::string> m_userIdToLoad;
    // Between taking a session and publishing its executor: a stop asked for meanwhile is kept here.
    bool m_starting = false;
    bool m_stopWhileStarting = false;

    // Held across writing a request to disk and handing it over (taken before m_mutex).
    std::mutex m_requestMutex;
    // The sessionId of the request on disk.
    std::optional<std::string> m_requestOnDisk;
    // The kept request could not be read for the moment; changed under m_requestMutex.
    std::atomic<bool> m_requestUnreadable{false};

    // Set by wake() under m_mutex, cleared when the pause ends.
    bool m_woken = false;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace calmora
