#include "block/httpproxy/ConnectHandler.h"

#include "block/httpproxy/GlueHandler.h"
#include "block/httpproxy/ProxyLogging.h"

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
    : loop_(loop), client_(std::move(client)), target_(loop.context()), resolver_(loop.context()),
      logger_(proxyLogger(loggerLabel))
{
}

template <typename... Args>
void ConnectHandler::log(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args)
{
    if (!logger_->should_log(level))
        return;
    // Looking the addresses up costs two system calls, so it waits for the first line that is written.
    if (metadata_.empty()) {
        metadata_ = fmt::format("localAddress={} remoteAddress={} channel={}", localAddressText(client_),
                                remoteAddressText(client_), clientId_);
    }
    logger_->log(level, "{} {}", metadata_, fmt::format(format, std::forward<Args>(args)...));
}

void ConnectHandler::handlerAdded()
{
    clientId_ = nextConnectionId();
    loop_.track(*this);
    if (closed_)
        return;
    decoder_.emplace();
    // The body is thrown away as it arrives, so its size does not matter. (An empty limit would be taken
    // for a zero one by the parser in use.)
    decoder_->body_limit(std::numeric_limits<std::uint64_t>::max());
    readInFlight_ = true;
    http::async_read_header(client_, requestBuffer_, *decoder_,
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                self->readInFlight_ = false;
                                self->onRequestHead(error);
                            });
}

void ConnectHandler::onRequestHead(const boost::system::error_code& error)
{
    if (closed_)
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
    const auto& head = decoder_->get();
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
    upgradeState_ = State::beganConnecting;
    connectTo(target.host, target.port);
    if (decoder_->is_done()) {
        onEndOfRequest();
    } else {
        readRestOfRequest();
    }
}

void ConnectHandler::readRestOfRequest()
{
    readInFlight_ = true;
    http::async_read(client_, requestBuffer_, *decoder_,
                     [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                         self->readInFlight_ = false;
                         if (self->closed_)
                             return;
                         if (self->upgradeState_ == State::upgradeFailed) {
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
    if (upgradeState_ == State::beganConnecting) {
        upgradeState_ = State::awaitingConnection;
        pendingBytes_ = std::move(leftOver);
    } else if (upgradeState_ == State::awaitingEnd) {
        upgradeState_ = State::upgradeComplete;
        pendingBytes_ = std::move(leftOver);
        glue();
    }
}

std::string ConnectHandler::removeDecoder()
{
    // What arrived behind the request belongs to the tunnelled protocol: keep it exactly as it came.
    const auto data = requestBuffer_.cdata();
    std::string leftOver(static_cast<const char*>(data.data()), data.size());
    requestBuffer_.consume(requestBuffer_.size());
    decoder_.reset();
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
        boost::asio::post(loop_.context(), [self = shared_from_this(), error] {
            if (!self->closed_)
                self->connectFailed(error);
        });
        return;
    }
    const auto onConnected = [self = shared_from_this()](const boost::system::error_code& connectError) {
        if (self->closed_)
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
        target_.async_connect(tcp::endpoint(address, static_cast<unsigned short>(port)), onConnected);
        return;
    }
    resolver_.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                            [self = shared_from_this(), onConnected](const boost::system::error_code& error,
                                                                     tcp::resolver::results_type results) {
                                if (self->closed_)
                                    return;
                                if (error) {
                                    self->connectFailed(error);
                                    return;
                                }
                                boost::asio::async_connect(
                                    self->target_, results,
                                    [onConnected](const boost::system::error_code& connectError,
                                                  const tcp::endpoint&) { onConnected(connectError); });
                            });
}

void ConnectHandler::connectSucceeded()
{
    targetId_ = nextConnectionId();
    log(spdlog::level::info, "Connected to {}", remoteAddressText(target_));
    switch (upgradeState_) {
    case State::beganConnecting:
        upgradeState_ = State::awaitingEnd;
        break;
    case State::awaitingConnection:
        upgradeState_ = State::upgradeComplete;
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
    switch (upgradeState_) {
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
    upgradeState_ = State::upgradeFailed;
    boost::asio::async_write(client_, boost::asio::buffer(badRequestReply),
                             [self = shared_from_this()](const boost::system::error_code&, std::size_t) {
                                 if (self->closed_)
                                     return;
                                 self->refusalSent_ = true;
                                 boost::system::error_code ignored;
                                 self->client_.shutdown(tcp::socket::shutdown_send, ignored);
                                 self->closeIfRefusalDone();
                             });
    if (!readInFlight_)
        dropInput();
}

void ConnectHandler::dropInput()
{
    // The client's input stays open until the client closes it; what it sends is read and thrown away.
    requestBuffer_.consume(requestBuffer_.size());
    readInFlight_ = true;
    client_.async_read_some(boost::asio::buffer(droppedInput_),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                self->readInFlight_ = false;
                                if (self->closed_)
                                    return;
                                if (error) {
                                    self->clientInputEnded_ = true;
                                    self->closeIfRefusalDone();
                                    return;
                                }
                                self->dropInput();
                            });
}

void ConnectHandler::closeIfRefusalDone()
{
    // Closing before the 400 has gone out would lose it for a client that ended its output early.
    if (refusalSent_ && clientInputEnded_)
        close();
}

void ConnectHandler::glue()
{
    log(spdlog::level::debug, "Gluing together {} and {}", clientId_, targetId_);
    boost::asio::async_write(
        client_, boost::asio::buffer(tunnelEstablishedReply),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
            if (self->closed_)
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
    first->handlerAdded(std::move(client_), clientId_);
    second->handlerAdded(std::move(target_), targetId_);
    loop_.track(*first);
    loop_.track(*second);
    // Bytes the client sent behind its request reach the target before anything it sends later.
    first->replay(std::move(pendingBytes_));
    closed_ = true; // the connections belong to the glue handlers now
    first->startReading();
    second->startReading();
}

void ConnectHandler::close()
{
    if (closed_)
        return;
    closed_ = true;
    upgradeState_ = State::upgradeFailed;
    resolver_.cancel();
    boost::system::error_code ignored;
    client_.close(ignored);
    target_.close(ignored);
}

} // namespace calmora
