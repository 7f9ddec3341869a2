#pragma once

#include "block/httpproxy/ClosableChannel.h"
#include "block/httpproxy/DiscardedBody.h"
#include "block/httpproxy/EventLoop.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <spdlog/logger.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// Serves one client connection of the tunnelling proxy: reads its first request, accepts only CONNECT to
// a host outside the refused domain, connects to the target, answers 200 and hands both connections to a
// pair of GlueHandlers. Every refusal is answered with 400 and the client's output closed. All of it runs
// on the client connection's event loop.
class ConnectHandler : public ClosableChannel, public std::enable_shared_from_this<ConnectHandler> {
public:
    enum class State {
        idle,               // nothing read yet
        beganConnecting,    // request accepted, target connection under way, end of request not yet seen
        awaitingEnd,        // target connected, end of request not yet seen
        awaitingConnection, // end of request seen, target connection still under way
        upgradeComplete,    // end seen and target connected: the tunnel is being set up
        upgradeFailed,      // refused with 400; whatever the client still sends is dropped
    };

    // Where a CONNECT request asks to go. The port is kept as read, out-of-range numbers included, so
    // that connecting to them fails as it should.
    struct Target {
        std::string host;
        long long port = 80;
        bool operator==(const Target&) const = default;
    };

    static constexpr std::string_view refusedHostSuffix = "youtube.com";
    static constexpr std::string_view badRequestReply =
        "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    static constexpr std::string_view tunnelEstablishedReply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    static constexpr const char* loggerLabel = "connect_handler";

    // The host is the text before the first ':' (all of it without one); the port is the text after that
    // ':' (all of it without one) as a decimal number with an optional sign, or 80 when it is empty or not
    // a number.
    static Target parseTarget(std::string_view uri);
    // A plain, case-sensitive comparison of the host's last characters with the refused suffix.
    static bool isRefusedHost(std::string_view host);

    ConnectHandler(boost::asio::ip::tcp::socket client, EventLoop& loop);

    // Call once, on the loop's thread, right after creation: names the connection in the log and starts
    // reading the request.
    void handlerAdded();
    void close() override;

    State state() const { return m_upgradeState; }

private:
    using RequestParser = boost::beast::http::request_parser<DiscardedBody>;

    void onRequestHead(const boost::system::error_code& error);
    void handleInitialMessage();
    void readRestOfRequest();
    void onEndOfRequest();
    std::string removeDecoder();
    void connectTo(const std::string& host, long long port);
    void connectSucceeded();
    void connectFailed(const boost::system::error_code& error);
    void httpErrorAndClose();
    void dropInput();
    void closeIfRefusalDone();
    void glue();
    void removeHandler();

    template <typename... Args>
    void log(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args);

    EventLoop& m_loop;
    boost::asio::ip::tcp::socket m_client;
    boost::asio::ip::tcp::socket m_target;
    boost::asio::ip::tcp::resolver m_resolver;
    State m_upgradeState = State::idle;
    std::shared_ptr<spdlog::logger> m_logger;
    std::string m_metadata;
    std::uint64_t m_clientId = 0;
    std::uint64_t m_targetId = 0;
    boost::beast::flat_buffer m_requestBuffer;
    std::optional<RequestParser> m_decoder;
    std::string m_pendingBytes;
    std::array<char, 4096> m_droppedInput{};
    bool m_readInFlight = false;
    bool m_refusalSent = false;
    bool m_clientInputEnded = false;
    bool m_closed = false;
};

} // namespace calmora
