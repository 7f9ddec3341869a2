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

    std::size_t size() const { return m_loops.size(); }
    EventLoop& next();
    EventLoop& at(std::size_t index) { return *m_loops.at(index); }
    bool isShutDown() const { return m_shutDown.load(); }
    // The loop that should serve a connection `own` has just accepted: `own` itself, unless it holds
    // clearly more channels than the least busy loop, which then takes the connection. Connections spread
    // over the loops by their addresses, which by chance can leave one loop with far more than its share.
    EventLoop& lessBusy(EventLoop& own);

    // How many more channels than the least busy loop a loop holds before it hands connections on: one
    // tunnel is two channels, and its set-up one more.
    static constexpr std::size_t handOffMargin = 6;

    // Closes every channel of every loop, waits for their last operations and stops the threads.
    // Must not be called from one of the group's own threads.
    void shutdownGracefully();

private:
    std::vector<std::unique_ptr<EventLoop>> m_loops;
    std::atomic<std::size_t> m_nextIndex{0};
    std::atomic<bool> m_shutDown{false};
    std::mutex m_shutdownMutex;
};

} // namespace calmora
