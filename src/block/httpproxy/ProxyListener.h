#pragma once

#include "block/httpproxy/ClosableChannel.h"
#include "block/httpproxy/EventLoop.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>

namespace calmora {

// The proxy's listening socket as one event loop sees it. Every loop of the group has a listener of its
// own on the same socket and serves each connection it accepts itself, with a ConnectHandler of its own
// on that loop, so a new connection never waits for another thread.
class ProxyListener : public ClosableChannel, public std::enable_shared_from_this<ProxyListener> {
public:
    // Runs once, when the last listener on the socket is gone for good (closed, or dropped with its loop).
    class ClosedNotice {
    public:
        explicit ClosedNotice(std::function<void()> onClosed) : onClosed_(std::move(onClosed)) {}
        ~ClosedNotice() { onClosed_(); }
        ClosedNotice(const ClosedNotice&) = delete;
        ClosedNotice& operator=(const ClosedNotice&) = delete;

    private:
        std::function<void()> onClosed_;
    };

    ProxyListener(EventLoop& loop, std::shared_ptr<ClosedNotice> notice);

    // Opens and binds the listening socket on the calling thread; false with `error` set when that fails.
    bool bind(const boost::asio::ip::tcp::endpoint& endpoint, boost::system::error_code& error);
    // A listener on `loop` for the same listening socket; empty with `error` set when that fails.
    std::shared_ptr<ProxyListener> listenerOn(EventLoop& loop, boost::system::error_code& error);

    // On the listener's loop: starts accepting.
    void startAccepting();
    void close() override;

    EventLoop& loop() { return loop_; }

private:
    void accept();

    EventLoop& loop_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    std::shared_ptr<ClosedNotice> notice_;
};

} // namespace calmora
