#pragma once

#include "block/httpproxy/ClosableChannel.h"
#include "block/httpproxy/EventLoopGroup.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>

namespace calmora {

// The proxy's listening socket: accepts connections, gives each one to the next loop of the group and a
// ConnectHandler of its own there. Lives on one loop of the group.
class ProxyListener : public ClosableChannel, public std::enable_shared_from_this<ProxyListener> {
public:
    // `onClosed` runs once, when the listener is gone for good (closed, or dropped with its loop).
    ProxyListener(EventLoop& loop, EventLoopGroup& group, std::function<void()> onClosed);
    ~ProxyListener() override;

    // Opens and binds the listening socket on the calling thread; false with `error` set when that fails.
    bool bind(const boost::asio::ip::tcp::endpoint& endpoint, boost::system::error_code& error);

    // On the listener's loop: starts accepting.
    void startAccepting();
    void close() override;

    EventLoop& loop() { return loop_; }

private:
    void accept();

    EventLoop& loop_;
    EventLoopGroup& group_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    std::function<void()> onClosed_;
};

} // namespace calmora
