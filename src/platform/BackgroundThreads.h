#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace calmora::platform {

// Work that must not hold up its caller: a small bounded pool of threads for tasks, and one more
// thread that waits on descriptors for whoever waits long for a peer (the link's replies), so that such
// a wait never takes a worker from the pool.
//
// Nothing is detached: joinAll() waits until every task and every watch has ended, also those started
// meanwhile, and joins every thread; the owner going does the same. A task or a watch's handler that
// throws is reported and ends there; the pool goes on.
//
// A task must never block waiting for another task of the same pool: with every worker waiting, the
// task waited for would never run. A watch's handler runs on the waiting thread, so it must not block
// either (waiting for a reply of the link included).
class BackgroundThreads {
public:
    using Reporter = std::function<void(const std::string&)>;
    enum class WatchEvent {
        readable, // bytes (or the end of the stream) can be read at once
        timedOut, // nothing came within the idle timeout
    };
    // Runs on the waiting thread; gives how long to wait for the next event when the watch goes on,
    // nothing when it ends.
    using WatchHandler = std::function<std::optional<std::chrono::milliseconds>(WatchEvent event)>;

    // The processor count, and at least 4 (most tasks wait on the network rather than compute).
    static std::size_t defaultThreadCount();

    // `report` hears of a task or handler that threw and of a thread that could not be started.
    explicit BackgroundThreads(Reporter report = {}, std::size_t maxThreads = defaultThreadCount());
    ~BackgroundThreads();
    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;

    // Queues `task` for the next free worker and returns at once; a worker is started when none is
    // free and fewer than the maximum run.
    void start(std::function<void()> task);
    // Calls `handler` on the waiting thread once `fd` can be read, or when `timeout` passes without
    // that. The descriptor must stay open until the handler gives nothing; the handler's captures are
    // released then.
    void watch(int fd, std::chrono::milliseconds timeout, WatchHandler handler);
    // Waits for every task and watch, including those started while it waits, then joins the threads
    // (later work starts them again). Called from a task or handler of this pool it cannot wait for
    // itself: that is reported and it returns at once.
    void joinAll();

    std::size_t maxThreads() const { return m_maxThreads; }

private:
    struct Watch {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        WatchHandler handler;
    };
    void workerLoop();
    void watcherLoop();
    void startWatcher(std::unique_lock<std::mutex>& lock);
    void wakeWatcher() const;
    bool isOwnThread() const;
    bool quiet() const;
    void report(const std::string& line) const;

    Reporter m_report;
    const std::size_t m_maxThreads;
    int m_wakeFd = -1;

    mutable std::mutex m_mutex;
    std::condition_variable m_workArrived;
    std::condition_variable m_progress;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_liveWorkers = 0;
    std::size_t m_idleWorkers = 0;
    std::size_t m_runningTasks = 0;
    // Appended by watch(), removed only by the waiting thread, so its elements stay put while a
    // handler runs outside the lock.
    std::list<Watch> m_watches;
    bool m_handlerRunning = false;
    bool m_watcherRunning = false;
    // Set by joinAll() once all is quiet: idle threads end.
    bool m_ending = false;
    std::vector<std::thread> m_workers;
    std::thread m_watcher;
};

// The process's pool for fire-and-forget work (the background refreshes) and for the waits for the
// link's replies. Each program installs its own with its reporter at the start of main and calls
// joinAll() before returning from it; made on first use without a reporter otherwise.
std::shared_ptr<BackgroundThreads> backgroundThreads();
// Replaces the process's pool (program entries, tests); nullptr makes the next use build one afresh.
// The pool given up joins its work once nothing holds it any longer.
void setBackgroundThreads(std::shared_ptr<BackgroundThreads> threads);

} // namespace calmora::platform
