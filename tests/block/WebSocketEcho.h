#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdint>
#include <string>
#include <thread>

namespace calmora::test {

// A web site on 127.0.0.1 that echoes each WebSocket message it is sent. Its one page keeps a large
// message going to and fro: it sends `messageSize` bytes of text, and again a moment after each echo,
// counting the echoes in its title ("echoed N").
class WebSocketEcho {
public:
    explicit WebSocketEcho(std::size_t messageSize)
        : m_page(R"(<html><head><title>echoed 0</title></head><body><script>
const message = "x".repeat()" +
                 std::to_string(messageSize) + R"();
const socket = new WebSocket("ws://" + location.host + "/echo");
let echoes = 0;
socket.onopen = () => socket.send(message);
socket.onmessage = () => {
    document.title = "echoed " + (++echoes);
    setTimeout(() => socket.send(message), 100);
};
</script></body></html>)"),
          m_acceptor(m_context, {boost::asio::ip::make_address_v4("127.0.0.1"), 0})
    {
        boost::asio::co_spawn(m_context, accept(), [](std::exception_ptr) {});
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~WebSocketEcho()
    {
        m_context.stop();
        m_thread.join();
    }
    WebSocketEcho(const WebSocketEcho&) = delete;
    WebSocketEcho& operator=(const WebSocketEcho&) = delete;

    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }
    // The page, under a host name of our choice (*.localhost is the loopback address for the browser).
    std::string page(const std::string& host) const
    {
        return "http://" + host + ":" + std::to_string(port()) + "/";
    }

private:
    using tcp = boost::asio::ip::tcp;

    boost::asio::awaitable<void> accept()
    {
        for (;;) {
            auto socket = co_await m_acceptor.async_accept(boost::asio::use_awaitable);
            boost::asio::co_spawn(m_context, serve(std::move(socket)), [](std::exception_ptr) {});
        }
    }

    // Answers GET / with the page, and an upgrade with the echo.
    boost::asio::awaitable<void> serve(tcp::socket socket)
    {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> request;
            co_await http::async_read(socket, buffer, request, boost::asio::use_awaitable);
            if (boost::beast::websocket::is_upgrade(request)) {
                co_await echo(std::move(socket), std::move(request));
                co_return;
            }
            http::response<http::string_body> response{http::status::ok, request.version()};
            response.set(http::field::content_type, "text/html");
            response.set(http::field::cache_control, "no-store");
            response.body() = m_page;
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
            co_await http::async_write(socket, response, boost::asio::use_awaitable);
            if (!request.keep_alive())
                co_return;
        }
    }

    static boost::asio::awaitable<void>
    echo(tcp::socket socket, boost::beast::http::request<boost::beast::http::string_body> request)
    {
        boost::beast::websocket::stream<tcp::socket> stream(std::move(socket));
        stream.read_message_max(0);
        co_await stream.async_accept(request, boost::asio::use_awaitable);
        for (;;) {
            boost::beast::flat_buffer message;
            co_await stream.async_read(message, boost::asio::use_awaitable);
            stream.text(stream.got_text());
            co_await stream.async_write(message.data(), boost::asio::use_awaitable);
        }
    }

    const std::string m_page;
    boost::asio::io_context m_context;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
};

} // namespace calmora::test
