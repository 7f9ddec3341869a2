/*
 * Parks the calling thread in run() until terminate() on another thread stores a status under the
 * shared mutex and wakes it.
 */
#include "helperlink/ApplicationLoop.h"

namespace calmora {

int ApplicationLoop::run()
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wakeups and a terminate() that came before run(), which then
    // returns at once.
    m_wake.wait(lock, [this] { return m_status.has_value(); });
    return *m_status;
}

void ApplicationLoop::terminate(int status)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_status)
            m_status = status;
    }
    m_wake.notify_all();
}

bool ApplicationLoop::isTerminating() const
{
    std::lock_guard lock(m_mutex);
    return m_status.has_value();
}

} // namespace calmora
