#include "block/httpproxy/ConnectHandler.h"

#include "block/httpproxy/GlueHandler.h"
#include "block/httpproxy/ProxyLogging.h"
#include "platform/Utf8Text.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

#include <charconv>
#include <limits>

namespace calmora {
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

std::string_view asStringView(boost::beast::string_view text)
{
    return {text.data(), text.size()};
}

std::optional<long long> decimalNumber(std::string_view text)
{
    // from_chars takes a leading minus itself (so the most negative number reads too) but not a plus.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

ConnectHandler::Target ConnectHandler::parseTarget(std::string_view uri)
{
    const auto colon = uri.find(':');
    Target target;
    target.host = std::string(uri.substr(0, colon));
    const auto portText = colon == std::string_view::npos ? uri : uri.substr(colon + 1);
    target.port = decimalNumber(portText).value_or(80);
    return target;
}

bool ConnectHandler::isRefusedHost(std::string_view host)
{
    return host.ends_with(refusedHostSuffix);
}

ConnectHandler::ConnectHandler(tcp::socket client, EventLoop& loop)
    : m_loop(loop), m_client(std::move(client)), m_target(loop.context()), m_resolver(loop.context()),
      m_logger(proxyLogger(loggerLabel))
{
}

template <typename... Args>
void ConnectHandler::log(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args)
{
    if (!m_logger->should_log(level))
        return;
    // Looking the addresses up costs two system calls, so it waits for the first line that is written.
    if (m_metadata.empty()) {
        m_metadata = fmt::format("localAddress={} remoteAddress={} channel={}", localAddressText(m_client),
                                 remoteAddressText(m_client), m_clientId);
    }
    // The request line and the host come from the client: escaped, they cannot forge a line.
    m_logger->log(level, "{} {}", m_metadata,
                  platform::escapeControlCharacters(fmt::format(format, std::forward<Args>(args)...)));
}

void ConnectHandler::handlerAdded()
{
    m_clientId = nextConnectionId();
    m_loop.track(*this);
    if (m_closed)
        return;
    m_decoder.emplace();
    // The body is thrown away as it arrives, so its size does not matter. (An empty limit would be taken
    // for a zero one by the parser in use.)
    m_decoder->body_limit(std::numeric_limits<std::uint64_t>::max());
    m_readInFlight = true;
    http::async_read_header(m_client, m_requestBuffer, *m_decoder,
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                self->m_readInFlight = false;
                                self->onRequestHead(error);
                            });
}

void ConnectHandler::onRequestHead(const boost::system::error_code& error)
{
    if (m_closed)
        return;
    // A request the parser cannot make sense of gets no reply; the connection is of no further use.
    if (error) {
        close();
        return;
    }
    handleInitialMessage();
}

void ConnectHandler::handleInitialMessage()
{
    const auto& head = m_decoder->get();
    log(spdlog::level::info, "{} {} HTTP/{}.{}", asStringView(head.method_string()),
        asStringView(head.target()), head.version() / 10, head.version() % 10);
    if (head.method() != http::verb::connect) {
        log(spdlog::level::err, "Invalid HTTP method: {}", asStringView(head.method_string()));
        httpErrorAndClose();
        return;
    }
    const auto target = parseTarget(asStringView(head.target()));
    if (isRefusedHost(target.host)) {
        log(spdlog::level::info, "Blocked {}", target.host);
        httpErrorAndClose();
        return;
    }
    m_upgradeState = State::beganConnecting;
    connectTo(target.host, target.port);
    if (m_decoder->is_done()) {
        onEndOfRequest();
    } else {
        readRestOfRequest();
    }
}

void ConnectHandler::readRestOfRequest()
{
    m_readInFlight = true;
    http::async_read(m_client, m_requestBuffer, *m_decoder,
                     [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                         self->m_readInFlight = false;
                         if (self->m_closed)
                             return;
                         if (self->m_upgradeState == State::upgradeFailed) {
                             // Connecting failed while the body was still arriving: the 400 is on its
                             // way and the rest of the input is dropped.
                             self->dropInput();
                             return;
                         }
                         if (error) {
                             self->close();
                             return;
                         }
                         self->onEndOfRequest();
                     });
}

void ConnectHandler::onEndOfRequest()
{
    auto leftOver = removeDecoder();
    if (m_upgradeState == State::beganConnecting) {
        m_upgradeState = State::awaitingConnection;
        m_pendingBytes = std::move(leftOver);
    } else if (m_upgradeState == State::awaitingEnd) {
        m_upgradeState = State::upgradeComplete;
        m_pendingBytes = std::move(leftOver);
        glue();
    }
}

std::string ConnectHandler::removeDecoder()
{
    // What arrived behind the request belongs to the tunnelled protocol: keep it exactly as it came.
    const auto data = m_requestBuffer.cdata();
    std::string leftOver(static_cast<const char*>(data.data()), data.size());
    m_requestBuffer.consume(m_requestBuffer.size());
    m_decoder.reset();
    return leftOver;
}

void ConnectHandler::connectTo(const std::string& host, long long port)
{
    log(spdlog::level::info, "Connecting to {}:{}", host, port);
    // The resolver would take an empty host for this machine's own addresses; it names no host at all.
    if (host.empty() || port < 0 || port > 65535) {
        boost::system::error_code error = boost::asio::error::invalid_argument;
        if (host.empty())
            error = boost::asio::error::host_not_found;
        boost::asio::post(m_loop.context(), [self = shared_from_this(), error] {
            if (!self->m_closed)
                self->connectFailed(error);
        });
        return;
    }
    const auto onConnected = [self = shared_from_this()](const boost::system::error_code& connectError) {
        if (self->m_closed)
            return;
        if (connectError) {
            self->connectFailed(connectError);
        } else {
            self->connectSucceeded();
        }
    };
    // A numeric address needs no lookup, and the lookup would run on a thread of its own.
    boost::system::error_code notNumeric;
    const auto address = boost::asio::ip::make_address(host, notNumeric);
    if (!notNumeric) {
        m_target.async_connect(tcp::endpoint(address, static_cast<unsigned short>(port)), onConnected);
        return;
    }
    m_resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                             [self = shared_from_this(), onConnected](const boost::system::error_code& error,
                                                                      tcp::resolver::results_type results) {
                                 if (self->m_closed)
                                     return;
                                 if (error) {
                                     self->connectFailed(error);
                                     return;
                                 }
                                 boost::asio::async_connect(
                                     self->m_target, results,
                                     [onConnected](const boost::system::error_code& connectError,
                                                   const tcp::endpoint&) { onConnected(connectError); });
                             });
}

void ConnectHandler::connectSucceeded()
{
    m_targetId = nextConnectionId();
    // The target's address costs a system call: looked up only for a line that is written.
    if (m_logger->should_log(spdlog::level::info))
        log(spdlog::level::info, "Connected to {}", remoteAddressText(m_target));
    switch (m_upgradeState) {
    case State::beganConnecting:
        m_upgradeState = State::awaitingEnd;
        break;
    case State::awaitingConnection:
        m_upgradeState = State::upgradeComplete;
        glue();
        break;
    default:
        close();
        break;
    }
}

void ConnectHandler::connectFailed(const boost::system::error_code& error)
{
    log(spdlog::level::err, "Connect failed: {}", error.message());
    switch (m_upgradeState) {
    case State::beganConnecting:
    case State::awaitingConnection:
        httpErrorAndClose();
        break;
    default:
        close();
        break;
    }
}

void ConnectHandler::httpErrorAndClose()
{
    m_upgradeState = State::upgradeFailed;
    boost::asio::async_write(m_client, boost::asio::buffer(badRequestReply),
                             [self = shared_from_this()](const boost::system::error_code&, std::size_t) {
                                 if (self->m_closed)
                                     return;
                                 self->m_refusalSent = true;
                                 boost::system::error_code ignored;
                                 self->m_client.shutdown(tcp::socket::shutdown_send, ignored);
                                 self->closeIfRefusalDone();
                             });
    if (!m_readInFlight)
        dropInput();
}

void ConnectHandler::dropInput()
{
    // The client's input stays open until the client closes it; what it sends is read and thrown away.
    m_requestBuffer.consume(m_requestBuffer.size());
    m_readInFlight = true;
    m_client.async_read_some(
        boost::asio::buffer(m_droppedInput),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
            self->m_readInFlight = false;
            if (self->m_closed)
                return;
            if (error) {
                self->m_clientInputEnded = true;
                self->closeIfRefusalDone();
                return;
            }
            self->dropInput();
        });
}

void ConnectHandler::closeIfRefusalDone()
{
    // Closing before the 400 has gone out would lose it for a client that ended its output early.
    if (m_refusalSent && m_clientInputEnded)
        close();
}

void ConnectHandler::glue()
{
    log(spdlog::level::debug, "Gluing together {} and {}", m_clientId, m_targetId);
    boost::asio::async_write(
        m_client, boost::asio::buffer(tunnelEstablishedReply),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
            if (self->m_closed)
                return;
            if (error) {
                self->close();
                return;
            }
            self->removeHandler();
        });
}

void ConnectHandler::removeHandler()
{
    log(spdlog::level::debug, "Removing ConnectHandler from pipeline");
    auto [first, second] = GlueHandler::matchedPair();
    first->handlerAdded(std::move(m_client), m_clientId);
    second->handlerAdded(std::move(m_target), m_targetId);
    m_loop.track(*first);
    m_loop.track(*second);
    // Bytes the client sent behind its request reach the target before anything it sends later.
    first->replay(std::move(m_pendingBytes));
    m_closed = true; // the connections belong to the glue handlers now
    first->startReading();
    second->startReading();
}

void ConnectHandler::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_upgradeState = State::upgradeFailed;
    m_resolver.cancel();
    boost::system::error_code ignored;
    m_client.close(ignored);
    m_target.close(ignored);
}

} // namespace calmora
