/*
 * Runs queued tasks on a growing set of workers, and waits for file descriptors on a single
 * watcher thread that polls them all. One mutex guards the queue, the watches and the counters,
 * and is released while tasks and handlers run, so these may add more work. Both kinds of thread
 * signal m_progress when they finish something. joinAll waits there until the pool is quiet, then
 * ends its threads and leaves the pool ready for new work.
 */
#include "platform/BackgroundThreads.h"

#include "platform/RunCatching.h"
#include "platform/SharedInstance.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace calmora::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The pool whose thread this is, so that joinAll() can tell it is asked to wait for itself.
thread_local const BackgroundThreads* t_ownPool = nullptr;

SharedInstance<BackgroundThreads>& sharedPool()
{
    static SharedInstance<BackgroundThreads> slot;
    return slot;
}

} // namespace

std::size_t BackgroundThreads::defaultThreadCount()
{
    // hardware_concurrency may return 0 when the number is unknown, so at least 4 is used; 2 cores
    // give 4 and 16 give 16.
    return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

BackgroundThreads::BackgroundThreads(Reporter report, std::size_t maxThreads)
    : m_report(std::move(report)), m_maxThreads(std::max<std::size_t>(1, maxThreads)),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

BackgroundThreads::~BackgroundThreads()
{
    // Must precede the close, because the watcher polls this descriptor until it ends. The pool
    // has to be destroyed from an outside thread, as joinAll does not wait on one of its own.
    joinAll();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void BackgroundThreads::report(const std::string& line) const
{
    if (m_report)
        m_report(line);
}

bool BackgroundThreads::isOwnThread() const
{
    return t_ownPool == this;
}

// Call with m_mutex held. A task or handler that has begun is covered by the counter or flag, and
// a watch still waiting for its descriptor also keeps the pool busy.
bool BackgroundThreads::quiet() const
{
    return m_tasks.empty() && m_runningTasks == 0 && m_watches.empty() && !m_handlerRunning;
}

void BackgroundThreads::start(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    // Queued tasks are compared with idle workers because a notified worker counts as idle until
    // it wakes. With one idle worker and two quick starts, the second sees 2 > 1 and adds a
    // thread.
    if (m_tasks.size() > m_idleWorkers && m_liveWorkers < m_maxThreads) {
        try {
            m_workers.emplace_back([this] { workerLoop(); });
            ++m_liveWorkers;
        } catch (const std::system_error& error) {
            if (m_liveWorkers == 0) {
                // Nobody would ever run it: it ends here, said once for this task.
                m_tasks.pop_back();
                // The reporter is called with m_mutex held here, so it must not call back into the
                // pool.
                report(std::string("Cannot start a background thread: ") + error.what());
                return;
            }
            // A running worker takes it once it is free.
        }
    }
    m_workArrived.notify_one();
}

void BackgroundThreads::workerLoop()
{
    t_ownPool = this;
    pthread_setname_np(pthread_self(), "background");
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_workArrived.wait(lock, [this] { return !m_tasks.empty() || m_ending; });
        --m_idleWorkers;
        // The wait also ends on m_ending, but a worker leaves only once the queue is empty, so
        // queued tasks still run.
        if (m_tasks.empty())
            break;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Counted under the same lock that took the task off the queue, so quiet() cannot see the
        // pool as idle in between.
        ++m_runningTasks;
        lock.unlock();
        runCatching(task, m_report, "Background task");
        task = nullptr; // its captures go on this thread, before anyone can see the pool quiet
        lock.lock();
        --m_runningTasks;
        m_progress.notify_all();
    }
    --m_liveWorkers;
}

// The handler's result decides what follows: a duration keeps the watch with a new timeout,
// nothing ends it. The pool never closes the descriptor, so the caller must keep it open until
// then.
void BackgroundThreads::watch(int fd, std::chrono::milliseconds timeout, WatchHandler handler)
{
    std::unique_lock lock(m_mutex);
    m_watches.push_back(Watch{fd, Clock::now() + timeout, std::move(handler)});
    if (!m_watcherRunning)
        startWatcher(lock);
    // A watcher already inside poll does not know the new descriptor. A wake sent before it
    // reaches poll is not lost, since the eventfd keeps its count.
    wakeWatcher();
}

// Expects the lock held and returns with it held, but releases it in between, so the state must be
// checked again.
void BackgroundThreads::startWatcher(std::unique_lock<std::mutex>& lock)
{
    // A waiting thread that has ended (at a joinAll that raced with this watch) is joined first.
    if (m_watcher.joinable()) {
        auto ended = std::move(m_watcher);
        lock.unlock();
        ended.join();
        lock.lock();
        // Another watch() may have started the thread while the lock was released.
        if (m_watcherRunning)
            return;
    }
    try {
        m_watcher = std::thread([this] { watcherLoop(); });
        m_watcherRunning = true;
    } catch (const std::system_error& error) {
        // The handlers hear of it as a timeout, so every waiter gets its answer.
        auto watches = std::move(m_watches);
        m_watches.clear();
        // Keeps joinAll waiting while the handlers run unlocked on the calling thread. The
        // durations they return are ignored, as no thread is left to wait again.
        m_handlerRunning = true;
        lock.unlock();
        report(std::string("Cannot start a background thread: ") + error.what());
        for (auto& watch : watches)
            runCatching([&] { return watch.handler(WatchEvent::timedOut); }, m_report, "Background wait");
        watches.clear();
        lock.lock();
        m_handlerRunning = false;
        m_progress.notify_all();
    }
}

void BackgroundThreads::wakeWatcher() const
{
    if (m_wakeFd < 0)
        return;
    const std::uint64_t one = 1;
    // Wakes add up in the counter and are cleared by one read. If the counter is full the write
    // fails, but then a wake is already pending.
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof(one));
}

void BackgroundThreads::watcherLoop()
{
    t_ownPool = this;
    pthread_setname_np(pthread_self(), "background-wait");
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_watches.empty() && m_ending)
            break;
        // Only this thread removes watches, so the iterators taken here stay valid until it does.
        std::vector<std::list<Watch>::iterator> watched;
        std::vector<pollfd> descriptors;
        auto nextDeadline = Clock::time_point::max();
        for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
            watched.push_back(it);
            descriptors.push_back(pollfd{it->fd, POLLIN, 0});
            nextDeadline = std::min(nextDeadline, it->deadline);
        }
        // The wake descriptor goes last, so descriptors[i] belongs to watched[i] for every watch.
        descriptors.push_back(pollfd{m_wakeFd, POLLIN, 0});
        lock.unlock();

        int waitMs = -1;
        if (nextDeadline != Clock::time_point::max()) {
            // Rounded up: 0.4 ms left becomes 1, where rounding down would give 0 and make poll
            // spin until the deadline. An overdue watch gives 0, and no watches leave -1, an
            // endless wait.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextDeadline - Clock::now());
            waitMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT32_MAX));
        }
        // Without a wake descriptor, look again now and then for watches added meanwhile.
        if (m_wakeFd < 0)
            waitMs = waitMs < 0 ? 100 : std::min(waitMs, 100);
        const int ready = ::poll(descriptors.data(), descriptors.size(), waitMs);
        if (m_wakeFd >= 0 && (descriptors.back().revents & POLLIN)) {
            std::uint64_t count = 0;
            // Without this read the descriptor stays readable and each later poll would return at
            // once.
            [[maybe_unused]] auto drained = ::read(m_wakeFd, &count, sizeof(count));
        }
        const auto now = Clock::now();
        for (std::size_t index = 0; index < watched.size(); ++index) {
            auto& watch = *watched[index];
            WatchEvent event;
            // Any returned flag counts, including hang-up and error, so the handler must learn
            // from its own read what happened. Readiness wins over a deadline that has passed too.
            if (ready > 0 && descriptors[index].revents != 0)
                event = WatchEvent::readable;
            else if (now >= watch.deadline)
                event = WatchEvent::timedOut;
            else
                continue;
            lock.lock();
            m_handlerRunning = true;
            lock.unlock();
            const auto next = runCatching([&] { return watch.handler(event); }, m_report, "Background wait");
            // A finished handler's captures go here, outside the lock, as a task's do.
            if (!next)
                watch.handler = nullptr;
            lock.lock();
            m_handlerRunning = false;
            if (next)
                watch.deadline = Clock::now() + *next;
            else
                m_watches.erase(watched[index]);
            m_progress.notify_all();
            lock.unlock();
        }
        lock.lock();
    }
    // Set with the lock held, so the next watch() knows that it must start a new thread.
    m_watcherRunning = false;
}

void BackgroundThreads::joinAll()
{
    // A task waiting here would wait for itself to finish, and so forever.
    if (isOwnThread()) {
        report("joinAll() was called from a thread of the pool, which cannot wait for itself");
        return;
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_progress.wait(lock, [this] { return quiet(); });
        // The only way out of the loop: threads started while the lock was released below are
        // found here and ended in another round.
        if (m_workers.empty() && !m_watcher.joinable())
            return;
        // Idle threads end once told so; work started meanwhile still runs before they do.
        m_ending = true;
        // Moved out so that new work can fill m_workers while these are joined. The joins happen
        // unlocked because each thread needs the mutex to end.
        auto workers = std::move(m_workers);
        m_workers.clear();
        auto watcher = std::move(m_watcher);
        m_workArrived.notify_all();
        wakeWatcher();
        lock.unlock();
        for (auto& worker : workers)
            worker.join();
        if (watcher.joinable())
            watcher.join();
        lock.lock();
        m_ending = false;
    }
}

std::shared_ptr<BackgroundThreads> backgroundThreads()
{
    return sharedPool().getOrMake([] { return std::make_shared<BackgroundThreads>(); });
}

// Replaces the shared pool for later callers; whoever already holds the previous one keeps it
// alive.
void setBackgroundThreads(std::shared_ptr<BackgroundThreads> threads)
{
    sharedPool().set(std::move(threads));
}

} // namespace calmora::platform
