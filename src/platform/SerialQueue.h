#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace calmora::platform {

// Runs submitted work one item at a time, in order, on a thread of its own. Destroying the queue
// lets the work already submitted run to its end, then joins the thread.
class SerialQueue {
public:
    // `name` labels the thread (at most 15 characters show in the process list).
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void submit(std::function<void()> work);
    // Whether the caller runs on the queue's own thread (work it runs, or what that work destroys).
    bool isCurrentThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace calmora::platform
