#pragma once

#include "LoopbackService.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace calmora::test {

// A browser's debugging endpoint on 127.0.0.1 that answers every command on its browser channel but
// the check-in ("Browser.getVersion"), which it never answers: a browser far behind with its answers.
// While `tellsEvents`, it tells of a target every `eventInterval` meanwhile, as a browser still
// delivering does; otherwise it stays silent after its answers.
class CheckInIgnoringBrowser {
public:
    CheckInIgnoringBrowser(bool tellsEvents, std::chrono::milliseconds eventInterval)
        : m_tellsEvents(tellsEvents), m_eventInterval(eventInterval)
    {
    }

    std::uint16_t port() const { return m_service.port(); }
    // How many browser channels were opened to it, check-ins it was sent, and events it told.
    int channels() const { return m_channels; }
    // How many of those are open still.
    int openChannels() const { return m_openChannels; }
    int checkIns() const { return m_checkIns; }
    int events() const { return m_events; }

private:
    using tcp = boost::asio::ip::tcp;
    using Stream = boost::beast::websocket::stream<tcp::socket>;

    // Answers GET /json/version with the browser channel's address, and the upgrade to it.
    boost::asio::awaitable<void> serve(tcp::socket socket)
    {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        co_await http::async_read(socket, buffer, request, boost::asio::use_awaitable);
        if (!boost::beast::websocket::is_upgrade(request)) {
            http::response<http::string_body> response{http::status::ok, request.version()};
            response.set(http::field::content_type, "application/json");
            const auto channel = "ws://127.0.0.1:" + std::to_string(port()) + "/devtools/browser/stand-in";
            response.body() = nlohmann::json{{"webSocketDebuggerUrl", channel}}.dump();
            response.keep_alive(false);
            response.prepare_payload();
            co_await http::async_write(socket, response, boost::asio::use_awaitable);
            co_return;
        }
        auto stream = std::make_shared<Stream>(std::move(socket));
        co_await stream->async_accept(request, boost::asio::use_awaitable);
        ++m_channels;
        ++m_openChannels;
        // The read below ends, by an exception, when the watch closes the channel.
        struct Closed {
            std::atomic<int>& open;
            ~Closed() { --open; }
        } closed{m_openChannels};
        auto answers = std::make_shared<std::deque<std::string>>();
        boost::asio::co_spawn(stream->get_executor(), tell(stream, answers), [](std::exception_ptr) {});
        for (;;) {
            boost::beast::flat_buffer message;
            co_await stream->async_read(message, boost::asio::use_awaitable);
            const auto command = nlohmann::json::parse(boost::beast::buffers_to_string(message.data()));
            if (command.value("method", std::string()) == "Browser.getVersion")
                ++m_checkIns;
            else
                answers->push_back(
                    nlohmann::json{{"id", command.at("id")}, {"result", nlohmann::json::object()}}.dump());
        }
    }

    // The only writer of the channel: the answers due, and an event every interval while told to.
    boost::asio::awaitable<void> tell(std::shared_ptr<Stream> stream,
                                      std::shared_ptr<std::deque<std::string>> answers)
    {
        const auto event =
            nlohmann::json{{"method", "Target.targetInfoChanged"},
                           {"params", {{"targetInfo", {{"targetId", "worker"}, {"type", "other"}}}}}}
                .dump();
        boost::asio::steady_timer timer(stream->get_executor());
        for (;;) {
            timer.expires_after(m_eventInterval);
            co_await timer.async_wait(boost::asio::use_awaitable);
            for (; !answers->empty(); answers->pop_front())
                co_await stream->async_write(boost::asio::buffer(answers->front()),
                                             boost::asio::use_awaitable);
            if (m_tellsEvents) {
                co_await stream->async_write(boost::asio::buffer(event), boost::asio::use_awaitable);
                ++m_events;
            }
        }
    }

    const bool m_tellsEvents;
    const std::chrono::milliseconds m_eventInterval;
    std::atomic<int> m_channels{0};
    std::atomic<int> m_openChannels{0};
    std::atomic<int> m_checkIns{0};
    std::atomic<int> m_events{0};
    LoopbackService m_service{[this](tcp::socket socket) {
        return serve(std::move(socket));
    }};
};

} // namespace calmora::test
