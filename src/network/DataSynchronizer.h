#pragma once

#include "network/SyncNotifier.h"
#include "platform/WakingFlag.h"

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

class ServerRequest;
class SessionHistory;
struct SessionSchedule;
class WebHeldSchedules;
struct SessionHistoryItem;

// A moment that may be absent, read and written from any thread without a lock.
class AtomicOptionalTime {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    std::optional<TimePoint> load() const;
    void store(std::optional<TimePoint> value);
    AtomicOptionalTime& operator=(std::optional<TimePoint> value)
    {
        store(value);
        return *this;
    }

private:
    static constexpr std::int64_t kAbsent = INT64_MIN;
    std::atomic<std::int64_t> m_ticks{kAbsent};
};

// Keeps the signed-in user's finished sessions, schedules and blocklists in step with the web API.
// Nobody calls its passes directly: others ask for one by setting `needsSync`, and force a complete
// session download by clearing `lastSyncTime`. The loop runs on its own thread ("sync") and sleeps
// until a pass is asked for or the interval since the last one ends.
class DataSynchronizer {
public:
    using Clock = std::chrono::system_clock;
    using TimePoint = Clock::time_point;

    // Who is signed in, taken once at the start of a pass so that one pass never mixes two accounts.
    struct UserSnapshot {
        std::string userId;
        std::string userFolder;
        std::optional<std::string> accessToken;
    };

    // What a synchroniser needs from the outside world; tests replace any of these. Members left
    // empty take the production ones (an empty `sleep` or `waitForRequest` is the loop's own wait,
    // which quitting cuts short).
    struct Environment {
        // The current time.
        std::function<TimePoint()> now;
        // The loop's pause after a pass; may return early when the synchroniser quits.
        std::function<void(std::chrono::milliseconds)> sleep;
        // The loop's wait for the next request: until `needsSync` is set, the synchroniser quits, or
        // `until` comes (never without one).
        std::function<void(std::optional<TimePoint> until)> waitForRequest;
        // The signed-in user. With `reload` true the user's files are read again first (after the
        // web API refused the token, the main program may have stored a fresh one).
        std::function<UserSnapshot(bool reload)> currentUser;
        // The helper's log.
        std::function<void(const std::string&)> log;
        // The web API client; nullptr means ServerRequest::shared().
        ServerRequest* server = nullptr;
    };

    // The process's one synchroniser, created on first use (thread-safe); creating it starts the loop.
    static std::shared_ptr<DataSynchronizer> shared();
    // Replaces the process's synchroniser (tests); nullptr makes the next use create it afresh.
    static void setShared(std::shared_ptr<DataSynchronizer> synchronizer);

    // The production environment: system clock, real sleep, User::current(), the helper log.
    static Environment defaultEnvironment();

    // With `startLoop` false no thread is started: tests drive `runLoopIteration` and `sync` themselves.
    DataSynchronizer(Environment environment, bool startLoop);
    ~DataSynchronizer();
    DataSynchronizer(const DataSynchronizer&) = delete;
    DataSynchronizer& operator=(const DataSynchronizer&) = delete;

    // The loop returns once this is set.
    std::atomic<bool> wantsQuit{false};
    // A pass is wanted; setting it wakes the loop.
    platform::WakingFlag needsSync{[this] {
        wake();
    }};
    // End of the last pass that got past the user and token checks, plus 10 s; absent before the first.
    AtomicOptionalTime lastSyncTime;
    // Seconds after `lastSyncTime` at which the loop asks for a pass by itself.
    std::atomic<double> syncInterval{3600.0};
    // True while a pass runs its phases.
    std::atomic<bool> isSyncing{false};

    // Counts of the current (or last) pass.
    std::atomic<int> numUploadedItems{0};
    std::atomic<int> numDownloadedItems{0};
    std::atomic<int> numUploadedSchedules{0};
    std::atomic<int> numDownloadedSchedules{0};
    std::atomic<int> numDeletedSchedules{0};
    std::atomic<int> numUploadedBlocklists{0};
    std::atomic<int> numDownloadedBlocklists{0};

    // Which phases a pass runs.
    std::atomic<bool> syncSessions{true};
    std::atomic<bool> syncBlocklists{true};
    std::atomic<bool> syncSchedules{true};

    // Where the change notices go (the helper's link to the main program); none by default.
    void setNotifier(std::shared_ptr<SyncNotifier> notifier);
    std::shared_ptr<SyncNotifier> notifier() const;

    // The loop: a pass when one is wanted, followed by a one-second pause; else a wait for a request
    // or the end of `syncInterval` after `lastSyncTime`; until `wantsQuit`.
    void runLoop();
    // One turn of the loop: the pass and its pause when one is wanted, else the wait and the interval
    // check.
    void runLoopIteration();
    // One pass: sessions, then schedules, then blocklists.
    void sync();

    // Wakes the loop's pause and stops the loop; returns once the thread has ended.
    void quit();

private:
    // Each phase returns when its work is over; a refused access token (401) leaves it as
    // AccessRefused, which ends the pass.
    void synchronizeSessions(const std::string& userId, const std::string& accessToken, TimePoint passStart);
    void reconcileSessions(const std::string& userId, const std::string& accessToken, TimePoint passStart);
    // Downloads page after page; true when the whole download went through.
    bool downloadSessions(const std::string& accessToken, SessionHistory& store, const std::string& userId);
    // Sets synced on the rows of these sessions in one transaction, then empties the list.
    void markSynced(SessionHistory& store, std::vector<std::string>& sessionIds);
    // Sends one item; true when the web API accepted it.
    bool uploadSession(const SessionHistoryItem& item, const std::string& accessToken);
    void synchronizeSchedules(const std::string& userId, const std::string& accessToken);
    void reconcileSchedules(const std::string& userId, const std::string& accessToken);
    void reconcileSchedulesWith(const std::vector<SessionSchedule>& remote, WebHeldSchedules& held,
                                const std::string& userId, const std::string& accessToken);
    void synchronizeBlocklists(const std::string& accessToken, const std::string& userFolder);
    void reconcileBlocklists(const std::string& accessToken, const std::string& userFolder);

    // Runs a phase's work, then sends its notice when the phase stored something from the web API,
    // also when a refused token ends the pass part-way.
    void runPhase(const std::function<void()>& work, const std::atomic<int>& downloaded,
                  void (SyncNotifier::*notice)());

    // The If-Modified-Since of this user's next session download: never later than the start of the
    // last pass whose download went through, so rows changed during that pass are fetched again.
    std::optional<TimePoint> sessionsModifiedSince(const std::string& userId) const;

    ServerRequest& server() const;
    void sleepFor(std::chrono::milliseconds duration);
    void waitForRequest(std::optional<TimePoint> until);
    void wake();
    void log(const std::string& message) const;

    Environment m_environment;
    // Set when the web API refused the token: the next pass reads the user's files again first.
    std::atomic<bool> m_reloadUserFirst{false};

    // Only the pass touches these (one pass at a time).
    struct CompletedDownload {
        std::string userId;
        TimePoint passStart;
    };
    std::optional<CompletedDownload> m_lastSessionDownload;

    mutable std::mutex m_notifierMutex;
    std::shared_ptr<SyncNotifier> m_notifier;
    // The process's client, held for this synchroniser's life when the environment names none.
    std::shared_ptr<ServerRequest> m_sharedServer;

    std::mutex m_sleepMutex;
    std::condition_variable m_sleepWake;
    std::thread m_thread;
};

} // namespace calmora
