#include "platform/SerialQueue.h"

#include "platform/RunCatching.h"

#include <pthread.h>

namespace calmora::platform {

SerialQueue::SerialQueue(std::string name, Reporter report, std::optional<std::size_t> capacity)
    : m_name(std::move(name)), m_report(std::move(report)), m_capacity(capacity), m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

bool SerialQueue::submit(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_capacity && m_work.size() >= *m_capacity)
            return false;
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
    return true;
}

void SerialQueue::run()
{
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            if (m_work.empty())
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        runCatching(work, m_report, "Work on " + m_name);
    }
}

} // namespace calmora::platform
