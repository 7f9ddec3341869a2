#pragma once

#include "block/httpproxy/ClosableChannel.h"
#include "block/httpproxy/EventLoop.h"
#include "block/httpproxy/EventLoopGroup.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>

namespace calmora {

// One event loop's listening socket of the proxy. Every loop of the group listens on a socket of its own,
// all bound to the one port with SO_REUSEPORT, so the system hands each new connection to exactly one
// loop (spread by the connection's addresses) and wakes no other. The loop serves what it accepted
// itself, with a ConnectHandler of its own, so a new connection never waits for another thread.
class ProxyListener : public ClosableChannel, public std::enable_shared_from_this<ProxyListener> {
public:
    // Runs once, when the last listener on the port is gone for good (closed, or dropped with its loop).
    class ClosedNotice {
    public:
        explicit ClosedNotice(std::function<void()> onClosed) : m_onClosed(std::move(onClosed)) {}
        ~ClosedNotice() { m_onClosed(); }
        ClosedNotice(const ClosedNotice&) = delete;
        ClosedNotice& operator=(const ClosedNotice&) = delete;

    private:
        std::function<void()> m_onClosed;
    };

    // `group`, when given, is the group `loop` belongs to: a connection is then served by a less busy loop
    // of it where the accepting loop holds clearly more than its share.
    ProxyListener(EventLoop& loop, std::shared_ptr<ClosedNotice> notice, EventLoopGroup* group = nullptr);

    // Opens, binds and listens on the calling thread, sharing the port with the other loops' listeners;
    // false with `error` set when that fails.
    bool bind(const boost::asio::ip::tcp::endpoint& endpoint, boost::system::error_code& error);
    // Whether nobody listens on `endpoint` now, tried with a socket that does not share its port: the
    // shared binding alone would quietly join a listener that some other proxy left on the port. Gives
    // back the port found free (the one the system chose, for port 0), or 0 with `error` set.
    static unsigned short claimablePort(const boost::asio::ip::tcp::endpoint& endpoint,
                                        boost::system::error_code& error);

    // On the listener's loop: starts accepting.
    void startAccepting();
    void close() override;

    EventLoop& loop() { return m_loop; }
    // The port it listens on; 0 when it does not listen.
    unsigned short port() const;

private:
    void accept();
    void serve(boost::asio::ip::tcp::socket connection);

    EventLoop& m_loop;
    EventLoopGroup* m_group;
    boost::asio::ip::tcp m_protocol = boost::asio::ip::tcp::v4();
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retryTimer;
    std::shared_ptr<ClosedNotice> m_notice;
};

} // namespace calmora
