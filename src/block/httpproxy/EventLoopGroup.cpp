#include "block/httpproxy/EventLoopGroup.h"

#include <unistd.h>

#include <algorithm>

namespace calmora {

EventLoopGroup::EventLoopGroup(std::size_t threadCount)
{
    const auto count = std::max<std::size_t>(1, threadCount);
    loops_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        loops_.push_back(std::make_unique<EventLoop>());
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
    return *loops_[nextIndex_.fetch_add(1) % loops_.size()];
}

void EventLoopGroup::shutdownGracefully()
{
    std::lock_guard lock(shutdownMutex_);
    if (shutDown_.exchange(true))
        return;
    for (auto& loop : loops_)
        loop->beginClosing();
    for (auto& loop : loops_)
        loop->join();
}

} // namespace calmora
