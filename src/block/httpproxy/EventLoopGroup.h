#pragma once

#include "block/httpproxy/EventLoop.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace calmora {

// A fixed set of event loops handed out in turn. A group that has been shut down stays shut down.
class EventLoopGroup {
public:
    explicit EventLoopGroup(std::size_t threadCount);
    ~EventLoopGroup();
    EventLoopGroup(const EventLoopGroup&) = delete;
    EventLoopGroup& operator=(const EventLoopGroup&) = delete;

    // The number of processors online now, at least 1.
    static std::size_t onlineProcessorCount();

    std::size_t size() const { return loops_.size(); }
    EventLoop& next();
    EventLoop& at(std::size_t index) { return *loops_.at(index); }
    bool isShutDown() const { return shutDown_.load(); }

    // Closes every channel of every loop, waits for their last operations and stops the threads.
    // Must not be called from one of the group's own threads.
    void shutdownGracefully();

private:
    std::vector<std::unique_ptr<EventLoop>> loops_;
    std::atomic<std::size_t> nextIndex_{0};
    std::atomic<bool> shutDown_{false};
    std::mutex shutdownMutex_;
};

} // namespace calmora
