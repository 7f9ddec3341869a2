#include "platform/BackgroundThreads.h"

#include <atomic>
#include <utility>

namespace calmora::platform {

BackgroundThreads::~BackgroundThreads()
{
    joinAll();
}

void BackgroundThreads::start(std::function<void()> task)
{
    joinFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([task = std::move(task), finished] {
        task();
        finished->store(true);
    });
    std::lock_guard lock(m_mutex);
    m_workers.push_back(Worker{std::move(thread), std::move(finished)});
}

void BackgroundThreads::joinAll()
{
    // Tasks may start further tasks while we wait, so take the list until it stays empty.
    for (;;) {
        std::list<Worker> workers;
        {
            std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        if (workers.empty())
            return;
        for (auto& worker : workers)
            worker.thread.join();
    }
}

void BackgroundThreads::joinFinished()
{
    std::list<Worker> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            const auto next = std::next(it);
            if (it->finished->load())
                finished.splice(finished.end(), m_workers, it);
            it = next;
        }
    }
    for (auto& worker : finished)
        worker.thread.join();
}

BackgroundThreads& backgroundThreads()
{
    static BackgroundThreads threads;
    return threads;
}

} // namespace calmora::platform
