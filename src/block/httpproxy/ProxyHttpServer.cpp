#include "block/httpproxy/ProxyHttpServer.h"

#include "block/httpproxy/ProxyListener.h"
#include "block/httpproxy/ProxyLogging.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <vector>

namespace calmora {
using boost::asio::ip::tcp;

ProxyHttpServer::ProxyHttpServer() : m_group(EventLoopGroup::onlineProcessorCount()) {}

ProxyHttpServer::~ProxyHttpServer()
{
    shutdown();
}

void ProxyHttpServer::start(int port)
{
    const auto logger = proxyLogger(loggerLabel);
    auto listenerClosed = std::make_shared<bool>(false);
    auto notice = std::make_shared<ProxyListener::ClosedNotice>([this, listenerClosed] {
        std::lock_guard lock(m_stateMutex);
        *listenerClosed = true;
        m_stateChanged.notify_all();
    });

    // Every loop listens on a socket of its own on the one port. The first must bind, or the server does
    // not run; a later loop whose socket fails accepts nothing, and the others take its share.
    boost::system::error_code error;
    std::vector<std::shared_ptr<ProxyListener>> listeners;
    if (port >= 0 && port <= 65535 && !m_group.isShutDown()) {
        const tcp::endpoint requested(boost::asio::ip::address_v4::loopback(),
                                      static_cast<unsigned short>(port));
        if (const auto freePort = ProxyListener::claimablePort(requested, error)) {
            const tcp::endpoint endpoint(requested.address(), freePort);
            for (std::size_t i = 0; i < m_group.size(); ++i) {
                auto listener = std::make_shared<ProxyListener>(m_group.at(i), notice, &m_group);
                if (listener->bind(endpoint, error))
                    listeners.push_back(std::move(listener));
                else if (i == 0)
                    break;
            }
        }
    }
    notice.reset();
    if (listeners.empty()) {
        logger->error("start http server on port {} failed", port);
        return;
    }
    logger->info("start http server on port {} success", port);
    m_isRunning = true;

    for (auto& each : listeners) {
        EventLoop& loop = each->loop();
        boost::asio::post(loop.context(), [each = std::move(each)] { each->startAccepting(); });
    }
    listeners.clear();

    // The listener's loop may already have stopped when the server is shut down at this very moment; the
    // shut-down flag covers that case, as the listener would then only go when the server does.
    std::unique_lock lock(m_stateMutex);
    m_stateChanged.wait(lock, [&] { return *listenerClosed || m_shutDown; });
}

void ProxyHttpServer::shutdown()
{
    m_group.shutdownGracefully();
    std::lock_guard lock(m_stateMutex);
    m_shutDown = true;
    m_stateChanged.notify_all();
}

} // namespace calmora
