#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace calmora::platform {

// Runs tasks on threads of their own and joins every one of them: a finished thread is joined when the
// next task starts, the rest when joinAll() is called or the owner goes. Nothing is ever detached, so a
// task never outlives what its owner outlives.
class BackgroundThreads {
public:
    BackgroundThreads() = default;
    ~BackgroundThreads();
    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;

    // Starts `task` on a new thread and returns at once.
    void start(std::function<void()> task);
    // Waits for every task started so far.
    void joinAll();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void joinFinished();

    std::mutex m_mutex;
    std::list<Worker> m_workers;
};

// The process's owner of fire-and-forget work (the background refreshes, the link's reply waits).
// Each program joins it before returning from main; whatever is still running at exit is joined then.
BackgroundThreads& backgroundThreads();

} // namespace calmora::platform
