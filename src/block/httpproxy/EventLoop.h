#pragma once

#include "block/httpproxy/ClosableChannel.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace calmora {

// One thread running one io_context. A connection and everything that serves it stay on one loop, so
// their handlers never run concurrently and need no locks.
class EventLoop {
public:
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    boost::asio::io_context& context() { return context_; }
    bool isLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // On the loop's thread only. A channel tracked after the loop began closing is closed at once, so a
    // late arrival cannot keep a shut-down loop running.
    void track(std::weak_ptr<ClosableChannel> channel);

    // Closes every tracked channel and lets the loop finish once their last operations have completed.
    // Called from any thread but the loop's own.
    void beginClosing();
    void join();

private:
    void closeAll();

    boost::asio::io_context context_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepRunning_;
    std::vector<std::weak_ptr<ClosableChannel>> channels_;
    std::size_t pruneAt_ = 64;
    bool closing_ = false;
    std::thread thread_;
};

} // namespace calmora
