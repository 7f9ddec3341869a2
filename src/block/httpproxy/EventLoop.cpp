#include "block/httpproxy/EventLoop.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace calmora {

EventLoop::EventLoop()
    : keepRunning_(boost::asio::make_work_guard(context_)), thread_([this] { context_.run(); })
{
}

EventLoop::~EventLoop()
{
    beginClosing();
    join();
}

void EventLoop::track(std::weak_ptr<ClosableChannel> channel)
{
    if (closing_) {
        if (auto live = channel.lock())
            live->close();
        return;
    }
    channels_.push_back(std::move(channel));
    if (channels_.size() >= pruneAt_) {
        std::erase_if(channels_, [](const auto& entry) { return entry.expired(); });
        pruneAt_ = std::max<std::size_t>(64, channels_.size() * 2);
    }
}

void EventLoop::beginClosing()
{
    boost::asio::post(context_, [this] {
        closing_ = true;
        closeAll();
        keepRunning_.reset();
    });
}

void EventLoop::join()
{
    if (thread_.joinable() && !isLoopThread())
        thread_.join();
}

void EventLoop::closeAll()
{
    // close() may release other channels, so work on a copy of the list.
    auto channels = std::move(channels_);
    channels_.clear();
    for (auto& entry : channels) {
        if (auto live = entry.lock())
            live->close();
    }
}

} // namespace calmora
