#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace calmora::platform {

// Runs submitted work one item at a time, in order, on a thread of its own. Destroying the queue
// lets the work already submitted run to its end, then joins the thread. Work that throws is reported
// and ends there; the queue goes on with the next.
class SerialQueue {
public:
    using Reporter = std::function<void(const std::string&)>;

    // `name` labels the thread (at most 15 characters show in the process list). With `capacity`, at
    // most that many items wait (the one running not counted), so work that waits on another program
    // cannot pile up without end while that program does not answer.
    explicit SerialQueue(std::string name, Reporter report = {},
                         std::optional<std::size_t> capacity = std::nullopt);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues `work`; false, and `work` dropped, when `capacity` items wait already.
    bool submit(std::function<void()> work);
    // Whether the caller runs on the queue's own thread (work it runs, or what that work destroys).
    bool isCurrentThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    std::string m_name;
    Reporter m_report;
    std::optional<std::size_t> m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace calmora::platform
