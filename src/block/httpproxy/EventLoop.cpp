#include "block/httpproxy/EventLoop.h"

#include <boost/asio/post.hpp>

#include <pthread.h>
#include <signal.h>

namespace calmora {

ClosableChannel::~ClosableChannel()
{
    if (loop_)
        loop_->untrack(*this);
}

EventLoop::EventLoop() : keepRunning_(boost::asio::make_work_guard(context_)), thread_([this] { run(); }) {}

EventLoop::~EventLoop()
{
    beginClosing();
    join();
}

void EventLoop::run()
{
    ::pthread_setname_np(::pthread_self(), threadName);
    // splice(2) into a socket the peer has reset raises SIGPIPE, as write(2) would; the error it returns
    // is all this loop needs, so the signal stays blocked on its thread instead of ending the program.
    sigset_t pipeSignal;
    ::sigemptyset(&pipeSignal);
    ::sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    context_.run();
}

void EventLoop::track(ClosableChannel& channel)
{
    if (closing_) {
        channel.close();
        return;
    }
    if (channel.loop_)
        return;
    channel.loop_ = this;
    channel.previous_ = nullptr;
    channel.next_ = channels_;
    if (channels_)
        channels_->previous_ = &channel;
    channels_ = &channel;
    ++channelCount_;
}

void EventLoop::untrack(ClosableChannel& channel)
{
    if (channel.loop_ != this)
        return;
    if (channel.previous_)
        channel.previous_->next_ = channel.next_;
    else
        channels_ = channel.next_;
    if (channel.next_)
        channel.next_->previous_ = channel.previous_;
    channel.loop_ = nullptr;
    channel.previous_ = channel.next_ = nullptr;
    --channelCount_;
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
    // close() may release other channels, which then leave the list: take the head afresh every time.
    while (channels_) {
        ClosableChannel& channel = *channels_;
        untrack(channel);
        channel.close();
    }
}

} // namespace calmora
