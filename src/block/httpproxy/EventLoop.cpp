#include "block/httpproxy/EventLoop.h"

#include <boost/asio/post.hpp>

#include <pthread.h>
#include <signal.h>

namespace calmora {

ClosableChannel::~ClosableChannel()
{
    if (m_loop)
        m_loop->untrack(*this);
}

EventLoop::EventLoop() : m_keepRunning(boost::asio::make_work_guard(m_context)), m_thread([this] { run(); })
{
}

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
    m_context.run();
}

void EventLoop::track(ClosableChannel& channel)
{
    if (m_closing) {
        channel.close();
        return;
    }
    if (channel.m_loop)
        return;
    channel.m_loop = this;
    channel.m_previous = nullptr;
    channel.m_next = m_channels;
    if (m_channels)
        m_channels->m_previous = &channel;
    m_channels = &channel;
    m_load.store(++m_channelCount, std::memory_order_relaxed);
}

void EventLoop::untrack(ClosableChannel& channel)
{
    if (channel.m_loop != this)
        return;
    if (channel.m_previous)
        channel.m_previous->m_next = channel.m_next;
    else
        m_channels = channel.m_next;
    if (channel.m_next)
        channel.m_next->m_previous = channel.m_previous;
    channel.m_loop = nullptr;
    channel.m_previous = channel.m_next = nullptr;
    m_load.store(--m_channelCount, std::memory_order_relaxed);
}

void EventLoop::beginClosing()
{
    boost::asio::post(m_context, [this] {
        m_closing = true;
        closeAll();
        m_keepRunning.reset();
    });
}

void EventLoop::join()
{
    if (m_thread.joinable() && !isLoopThread())
        m_thread.join();
}

void EventLoop::closeAll()
{
    // close() may release other channels, which then leave the list: take the head afresh every time.
    while (m_channels) {
        ClosableChannel& channel = *m_channels;
        untrack(channel);
        channel.close();
    }
}

} // namespace calmora
