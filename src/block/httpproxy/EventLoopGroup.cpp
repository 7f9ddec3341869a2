/*
 * Starts a fixed set of loop threads, picks among them in turn or by load, and stops them
 * together; the set never changes after construction, so picking takes no lock.
 */
#include "block/httpproxy/EventLoopGroup.h"

#include <unistd.h>

#include <algorithm>

namespace calmora {

EventLoopGroup::EventLoopGroup(std::size_t threadCount)
{
    const auto count = std::max<std::size_t>(1, threadCount);
    m_loops.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_loops.push_back(std::make_unique<EventLoop>());
}

EventLoopGroup::~EventLoopGroup()
{
    shutdownGracefully();
}

std::size_t EventLoopGroup::onlineProcessorCount()
{
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}

EventLoop& EventLoopGroup::next()
{
    return *m_loops[m_nextIndex.fetch_add(1) % m_loops.size()];
}

EventLoop& EventLoopGroup::lessBusy(EventLoop& own)
{
    EventLoop* least = &own;
    for (auto& loop : m_loops) {
        if (loop->load() < least->load())
            least = loop.get();
    }
    // With a margin of 6 and the least busy loop at 2, a loop holding 8 keeps the connection and
    // one holding 9 hands it on.
    return own.load() > least->load() + handOffMargin ? *least : own;
}

void EventLoopGroup::shutdownGracefully()
{
    // A concurrent second caller waits here until the first has joined the threads.
    std::lock_guard lock(m_shutdownMutex);
    if (m_shutDown.exchange(true))
        return;
    // Every loop is told to close before the first join, so they wind down in parallel.
    for (auto& loop : m_loops)
        loop->beginClosing();
    for (auto& loop : m_loops)
        loop->join();
}

} // namespace calmora
