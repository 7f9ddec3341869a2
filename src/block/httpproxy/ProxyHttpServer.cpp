#include "block/httpproxy/ProxyHttpServer.h"

#include "block/httpproxy/ProxyListener.h"
#include "block/httpproxy/ProxyLogging.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>

#include <memory>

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
    auto listener = std::make_shared<ProxyListener>(group_.next(), group_, [this, listenerClosed] {
        std::lock_guard lock(stateMutex_);
        *listenerClosed = true;
        stateChanged_.notify_all();
    });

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

    EventLoop& listenerLoop = listener->loop();
    boost::asio::post(listenerLoop.context(),
                      [listener = std::move(listener)] { listener->startAccepting(); });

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
