#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <thread>

namespace calmora::test {

// Passes a browser's debugging port through to it on a port of its own, 127.0.0.1 only, until told to
// cut the browser-level channels (the long-lived ones that tell of tab changes): then those connected
// are closed and new ones refused, while tab lists and tab channels still pass. A browser whose tab
// events stopped, as far as its peer can see.
class DevToolsRelay {
public:
    explicit DevToolsRelay(std::uint16_t browserPort)
        : m_browserPort(browserPort),
          m_acceptor(m_context, {boost::asio::ip::make_address_v4("127.0.0.1"), 0})
    {
        boost::asio::co_spawn(m_context, accept(), [](std::exception_ptr) {});
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~DevToolsRelay()
    {
        m_context.stop();
        m_thread.join();
    }
    DevToolsRelay(const DevToolsRelay&) = delete;
    DevToolsRelay& operator=(const DevToolsRelay&) = delete;

    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }

    // Returns once the channels connected are closed.
    void cutBrowserChannels()
    {
        m_cut = true;
        std::promise<void> closed;
        boost::asio::post(m_context, [this, &closed] {
            for (auto& pair : m_browserChannels) {
                boost::system::error_code ignored;
                pair->client.close(ignored);
                pair->browser.close(ignored);
            }
            closed.set_value();
        });
        closed.get_future().wait();
    }

private:
    using tcp = boost::asio::ip::tcp;
    struct Pair {
        explicit Pair(tcp::socket accepted) : client(std::move(accepted)), browser(client.get_executor()) {}
        tcp::socket client;
        tcp::socket browser;
    };

    boost::asio::awaitable<void> accept()
    {
        for (;;) {
            auto pair = std::make_shared<Pair>(co_await m_acceptor.async_accept(boost::asio::use_awaitable));
            boost::asio::co_spawn(m_context, relay(pair), [](std::exception_ptr) {});
        }
    }

    boost::asio::awaitable<void> relay(std::shared_ptr<Pair> pair)
    {
        std::array<char, 4096> first{};
        const auto size =
            co_await pair->client.async_read_some(boost::asio::buffer(first), boost::asio::use_awaitable);
        const bool browserChannel =
            std::string_view(first.data(), size).starts_with("GET /devtools/browser/");
        if (browserChannel && m_cut)
            co_return;
        co_await pair->browser.async_connect({boost::asio::ip::make_address_v4("127.0.0.1"), m_browserPort},
                                             boost::asio::use_awaitable);
        co_await boost::asio::async_write(pair->browser, boost::asio::buffer(first.data(), size),
                                          boost::asio::use_awaitable);
        if (browserChannel)
            m_browserChannels.push_back(pair);
        boost::asio::co_spawn(m_context, pass(pair, pair->browser, pair->client), [](std::exception_ptr) {});
        co_await pass(pair, pair->client, pair->browser);
    }

    // Passes bytes one way until either side closes, then closes both.
    static boost::asio::awaitable<void> pass(std::shared_ptr<Pair> pair, tcp::socket& from, tcp::socket& to)
    {
        std::array<char, 16384> buffer{};
        try {
            for (;;) {
                const auto size =
                    co_await from.async_read_some(boost::asio::buffer(buffer), boost::asio::use_awaitable);
                co_await boost::asio::async_write(to, boost::asio::buffer(buffer.data(), size),
                                                  boost::asio::use_awaitable);
            }
        } catch (const boost::system::system_error&) {
        }
        boost::system::error_code ignored;
        pair->client.close(ignored);
        pair->browser.close(ignored);
    }

    const std::uint16_t m_browserPort;
    boost::asio::io_context m_context;
    tcp::acceptor m_acceptor;
    std::atomic<bool> m_cut{false};
    std::list<std::shared_ptr<Pair>> m_browserChannels; // on the relay's thread only
    std::thread m_thread;
};

} // namespace calmora::test
