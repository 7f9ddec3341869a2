#pragma once

#include "LoopbackService.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace calmora::test {

// Passes a browser's debugging port through to it on a port of its own, 127.0.0.1 only, until told to
// cut the browser-level channels (the long-lived ones that tell of tab changes): then those connected
// are closed and new ones refused, while tab lists and tab channels still pass. A browser whose tab
// events stopped, as far as its peer can see. With `answerDelay`, a browser-level channel is answered
// that much later than the browser answers it (all it sends comes on in order): a browser on a starved
// machine, slow to take a new channel.
class DevToolsRelay {
public:
    explicit DevToolsRelay(std::uint16_t browserPort, std::chrono::milliseconds answerDelay = {})
        : m_browserPort(browserPort), m_answerDelay(answerDelay)
    {
    }
    // The channels' sockets belong to the service's context: they are let go before it ends.
    ~DevToolsRelay()
    {
        std::promise<void> released;
        boost::asio::post(m_service.executor(), [this, &released] {
            m_browserChannels.clear();
            released.set_value();
        });
        released.get_future().wait();
    }
    DevToolsRelay(const DevToolsRelay&) = delete;
    DevToolsRelay& operator=(const DevToolsRelay&) = delete;

    std::uint16_t port() const { return m_service.port(); }

    // Returns once the channels connected are closed.
    void cutBrowserChannels()
    {
        m_cut = true;
        std::promise<void> closed;
        boost::asio::post(m_service.executor(), [this, &closed] {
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

    boost::asio::awaitable<void> relay(tcp::socket accepted)
    {
        const auto pair = std::make_shared<Pair>(std::move(accepted));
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
        boost::asio::co_spawn(pair->client.get_executor(),
                              pass(pair, pair->browser, pair->client,
                                   browserChannel ? m_answerDelay : std::chrono::milliseconds{}),
                              [](std::exception_ptr) {});
        co_await pass(pair, pair->client, pair->browser);
    }

    // Passes bytes one way until either side closes, then closes both; what comes first waits `delay`.
    static boost::asio::awaitable<void> pass(std::shared_ptr<Pair> pair, tcp::socket& from, tcp::socket& to,
                                             std::chrono::milliseconds delay = {})
    {
        std::array<char, 16384> buffer{};
        try {
            if (delay.count() > 0) {
                boost::asio::steady_timer timer(from.get_executor(), delay);
                co_await timer.async_wait(boost::asio::use_awaitable);
            }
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
    const std::chrono::milliseconds m_answerDelay;
    std::atomic<bool> m_cut{false};
    std::list<std::shared_ptr<Pair>> m_browserChannels; // on the relay's thread only
    LoopbackService m_service{[this](tcp::socket socket) {
        return relay(std::move(socket));
    }};
};

} // namespace calmora::test
