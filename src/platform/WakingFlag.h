#pragma once

#include <atomic>
#include <functional>
#include <utility>

namespace calmora::platform {

// A flag that other threads raise for a thread that sleeps until it is: raising it also calls `wake`,
// so the sleeper needs no timer to notice. Reads and writes are atomic.
class WakingFlag {
public:
    explicit WakingFlag(std::function<void()> wake) : m_wake(std::move(wake)) {}
    WakingFlag(const WakingFlag&) = delete;
    WakingFlag& operator=(const WakingFlag&) = delete;

    WakingFlag& operator=(bool raised)
    {
        m_raised.store(raised);
        if (raised)
            m_wake();
        return *this;
    }
    bool exchange(bool raised)
    {
        const bool was = m_raised.exchange(raised);
        if (raised)
            m_wake();
        return was;
    }
    bool load() const { return m_raised.load(); }
    operator bool() const { return load(); }

private:
    std::atomic<bool> m_raised{false};
    std::function<void()> m_wake;
};

} // namespace calmora::platform
