#pragma once

#include <atomic>
#include <chrono>

namespace calmora::platform {

using TimePoint = std::chrono::system_clock::time_point;

// The source of "now" for code whose behaviour depends on the time, so tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// The real wall clock.
class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// The process's real clock, for callers that are not given one.
const Clock& systemClock();

// Seconds from `from` to `to` (negative when `to` is earlier). Exact to the nanosecond when the
// difference fits the clock's count; dates centuries apart (read from a bad reply) still give a finite
// answer instead of overflowing.
double secondsBetween(TimePoint from, TimePoint to);

// A clock that stands still until a test moves it; safe to move from one thread while others read it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint{}) : m_now(start) {}

    TimePoint now() const override { return m_now.load(); }
    void set(TimePoint time) { m_now.store(time); }
    void advance(std::chrono::system_clock::duration step)
    {
        TimePoint expected = m_now.load();
        while (!m_now.compare_exchange_weak(expected, expected + step)) {
        }
    }

private:
    std::atomic<TimePoint> m_now;
};

} // namespace calmora::platform
