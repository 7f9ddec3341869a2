#pragma once

#include "block/httpproxy/ClosableChannel.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstddef>
#include <thread>

namespace calmora {

// One thread running one io_context. A connection and everything that serves it stay on one loop, so
// their handlers never run concurrently and need no locks.
class EventLoop {
public:
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    boost::asio::io_context& context() { return m_context; }
    bool isLoopThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // On the loop's thread only. A channel tracked after the loop began closing is closed at once, so a
    // late arrival cannot keep a shut-down loop running. A channel leaves the list when it is destroyed.
    void track(ClosableChannel& channel);
    void untrack(ClosableChannel& channel);
    // The channels tracked now; on the loop's thread only.
    std::size_t channelCount() const { return m_channelCount; }
    // The same, read from any thread: it may be a moment behind.
    std::size_t load() const { return m_load.load(std::memory_order_relaxed); }

    // Closes every tracked channel and lets the loop finish once their last operations have completed.
    // Called from any thread but the loop's own.
    void beginClosing();
    void join();

    // The name the loop's thread carries, so that its CPU time can be told apart from the rest.
    static constexpr const char* threadName = "proxy-loop";

private:
    void run();
    void closeAll();

    // The list comes before the context: handlers still queued when the context goes may hold the last
    // reference to a channel, which then leaves the list.
    ClosableChannel* m_channels = nullptr;
    std::size_t m_channelCount = 0;
    std::atomic<std::size_t> m_load{0};
    bool m_closing = false;
    boost::asio::io_context m_context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_keepRunning;
    std::thread m_thread;
};

} // namespace calmora
