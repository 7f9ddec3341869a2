#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace calmora::test {

// A service on a port of its own on 127.0.0.1: each connection it accepts is handed to `serve`, on the
// service's one thread, until the service is destroyed (declared last where it is a member, it ends
// before what `serve` uses).
class LoopbackService {
public:
    using tcp = boost::asio::ip::tcp;
    using Serve = std::function<boost::asio::awaitable<void>(tcp::socket)>;

    explicit LoopbackService(Serve serve)
        : m_serve(std::move(serve)), m_acceptor(m_context, {boost::asio::ip::make_address_v4("127.0.0.1"), 0})
    {
        boost::asio::co_spawn(m_context, accept(), [](std::exception_ptr) {});
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~LoopbackService()
    {
        m_context.stop();
        m_thread.join();
    }
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }
    // Where work for the service's thread is posted.
    boost::asio::io_context::executor_type executor() { return m_context.get_executor(); }

private:
    boost::asio::awaitable<void> accept()
    {
        for (;;) {
            auto socket = co_await m_acceptor.async_accept(boost::asio::use_awaitable);
            boost::asio::co_spawn(m_context, m_serve(std::move(socket)), [](std::exception_ptr) {});
        }
    }

    const Serve m_serve;
    boost::asio::io_context m_context;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
};

} // namespace calmora::test
