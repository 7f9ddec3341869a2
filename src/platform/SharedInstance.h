#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace calmora::platform {

// The one shared instance of a type in this process, swapped and read under a lock so that a reader
// always gets a whole instance it can keep using after a swap. Keep it in a function-local static.
//
// Every process-wide instance lives in one of these, and its owning type follows one convention:
// users reach it through a static accessor (`shared()`, or the name its callers know, such as
// User::current()), which builds it on first use; tests replace it with the type's static
// `setShared(instance)`, and `setShared(nullptr)` drops it so the next use builds it afresh.
template <typename T>
class SharedInstance {
public:
    std::shared_ptr<T> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // The instance given up is released after the lock, so a destructor that waits for threads which
    // reach this holder cannot deadlock.
    void set(std::shared_ptr<T> value)
    {
        std::shared_ptr<T> previous;
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_value, std::move(value));
    }

    // The held instance, made first with `make` when there is none or `replace` is set. `make` runs
    // under the lock, so two first users do not both make one.
    template <typename Make>
    std::shared_ptr<T> getOrMake(Make&& make, bool replace = false)
    {
        std::shared_ptr<T> previous;
        std::lock_guard lock(m_mutex);
        if (!m_value || replace)
            previous = std::exchange(m_value, std::forward<Make>(make)());
        return m_value;
    }

    // Runs `use` on the held instance under the lock (made first with `make` when there is none) and
    // returns what it returns. For an instance that is read and changed in place: `use` must neither
    // block nor reach this holder again.
    template <typename Make, typename Use>
    decltype(auto) withInstance(Make&& make, Use&& use)
    {
        std::lock_guard lock(m_mutex);
        if (!m_value)
            m_value = std::forward<Make>(make)();
        return std::forward<Use>(use)(*m_value);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_value;
};

} // namespace calmora::platform
