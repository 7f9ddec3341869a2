#include "block/httpproxy/ProxyHttpServer.h"

#include "block/httpproxy/ProxyListener.h"
#include "block/httpproxy/ProxyLogging.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <vector>

namespace calmora {
using boost::asio::ip::tcp;

ProxyHttpServer::ProxyHttpServer() : group_(EventLoopGroup::onlineProcessorCount()) {}

ProxyHttpServer::~ProxyHttpServer()
{
    shutdown();
}

void ProxyHttpServer::start(int port)
{
    const auto logger = proxyLogger(loggerLabel);
    auto listenerClosed = std::make_shared<bool>(false);
    auto notice = std::make_shared<ProxyListener::ClosedNotice>([this, listenerClosed] {
        std::lock_guard lock(stateMutex_);
        *listenerClosed = true;
        stateChanged_.notify_all();
    });
    auto listener = std::make_shared<ProxyListener>(group_.at(0), std::move(notice));

    boost::system::error_code error;
    const bool bound =
        port >= 0 && port <= 65535 && !group_.isShutDown() &&
        listener->bind({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, error);
    if (!bound) {
        logger->error("start http server on port {} failed", port);
        return;
    }
    logger->info("start http server on port {} success", port);
    isRunning_ = true;

    // Every loop accepts on the one socket and serves what it accepted. A loop that cannot get a
    // descriptor of its own for the socket accepts nothing; the others take its share.
    std::vector<std::shared_ptr<ProxyListener>> listeners{listener};
    for (std::size_t i = 1; i < group_.size(); ++i) {
        if (auto other = listener->listenerOn(group_.at(i), error))
            listeners.push_back(std::move(other));
    }
    listener.reset();
    for (auto& each : listeners) {
        EventLoop& loop = each->loop();
        boost::asio::post(loop.context(), [each = std::move(each)] { each->startAccepting(); });
    }
    listeners.clear();

    // The listener's loop may already have stopped when the server is shut down at this very moment; the
    // shut-down flag covers that case, as the listener would then only go when the server does.
    std::unique_lock lock(stateMutex_);
    stateChanged_.wait(lock, [&] { return *listenerClosed || shutDown_; });
}

void ProxyHttpServer::shutdown()
{
    group_.shutdownGracefully();
    std::lock_guard lock(stateMutex_);
    shutDown_ = true;
    stateChanged_.notify_all();
}

} // namespace calmora
