#pragma once

#include "LoopbackService.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace calmora::test {

// A web site on 127.0.0.1 that echoes each WebSocket message it is sent. Its page keeps a large message
// going to and fro: it sends `messageSize` bytes of text, and again a moment after each echo, counting
// the echoes in its title ("echoed N"). Its page at /pushed is sent `messageSize` bytes of text every
// `pushInterval` without asking (as a busy chat or feed is), counting them in its title ("pushed N").
class WebSocketEcho {
public:
    explicit WebSocketEcho(std::size_t messageSize,
                           std::chrono::milliseconds pushInterval = std::chrono::milliseconds(500))
        : m_messageSize(messageSize),
          m_pushInterval(pushInterval), m_page(R"(<html><head><title>echoed 0</title></head><body><script>
const message = "x".repeat()" + std::to_string(messageSize) +
                                               R"();
const socket = new WebSocket("ws://" + location.host + "/echo");
let echoes = 0;
socket.onopen = () => socket.send(message);
socket.onmessage = () => {
    document.title = "echoed " + (++echoes);
    setTimeout(() => socket.send(message), 100);
};
</script></body></html>)")
    {
    }

    std::uint16_t port() const { return m_service.port(); }
    // The page, under a host name of our choice (*.localhost is the loopback address for the browser).
    std::string page(const std::string& host) const
    {
        return "http://" + host + ":" + std::to_string(port()) + "/";
    }
    // The page that is sent messages without asking, under a host name of our choice.
    std::string pushedPage(const std::string& host) const { return page(host) + "pushed"; }

private:
    using tcp = boost::asio::ip::tcp;
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    static constexpr const char* kPushedPage = R"(<html><head><title>pushed 0</title></head><body><script>
const socket = new WebSocket("ws://" + location.host + "/push");
let pushed = 0;
socket.onmessage = () => { document.title = "pushed " + (++pushed); };
</script></body></html>)";

    // Answers GET / and /pushed with their pages, an upgrade to /push with the messages pushed, and any
    // other upgrade with the echo.
    boost::asio::awaitable<void> serve(tcp::socket socket)
    {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        for (;;) {
            Request request;
            co_await http::async_read(socket, buffer, request, boost::asio::use_awaitable);
            if (boost::beast::websocket::is_upgrade(request)) {
                if (request.target() == "/push")
                    co_await push(std::move(socket), std::move(request));
                else
                    co_await echo(std::move(socket), std::move(request));
                co_return;
            }
            http::response<http::string_body> response{http::status::ok, request.version()};
            response.set(http::field::content_type, "text/html");
            response.set(http::field::cache_control, "no-store");
            response.body() = request.target() == "/pushed" ? kPushedPage : m_page;
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
            co_await http::async_write(socket, response, boost::asio::use_awaitable);
            if (!request.keep_alive())
                co_return;
        }
    }

    static boost::asio::awaitable<void> echo(tcp::socket socket, Request request)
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

    // Sends the message every interval until the page goes.
    boost::asio::awaitable<void> push(tcp::socket socket, Request request)
    {
        boost::beast::websocket::stream<tcp::socket> stream(std::move(socket));
        co_await stream.async_accept(request, boost::asio::use_awaitable);
        const std::string message(m_messageSize, 'x');
        boost::asio::steady_timer timer(stream.get_executor());
        for (;;) {
            co_await stream.async_write(boost::asio::buffer(message), boost::asio::use_awaitable);
            timer.expires_after(m_pushInterval);
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
    }

    const std::size_t m_messageSize;
    const std::chrono::milliseconds m_pushInterval;
    const std::string m_page;
    LoopbackService m_service{[this](tcp::socket socket) {
        return serve(std::move(socket));
    }};
};

} // namespace calmora::test
