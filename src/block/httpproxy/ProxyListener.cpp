#include "block/httpproxy/ProxyListener.h"

#include "block/httpproxy/ConnectHandler.h"

#include <boost/asio/error.hpp>

#include <sys/socket.h>

#include <chrono>

namespace calmora {
using boost::asio::ip::tcp;

ProxyListener::ProxyListener(EventLoop& loop, std::shared_ptr<ClosedNotice> notice)
    : m_loop(loop), m_acceptor(loop.context()), m_retryTimer(loop.context()), m_notice(std::move(notice))
{
}

bool ProxyListener::bind(const tcp::endpoint& endpoint, boost::system::error_code& error)
{
    using SharedPort = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
    m_acceptor.open(endpoint.protocol(), error);
    if (!error)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        m_acceptor.set_option(SharedPort(true), error);
    if (!error)
        m_acceptor.bind(endpoint, error);
    if (!error)
        m_acceptor.listen(tcp::acceptor::max_listen_connections, error);
    if (error) {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
    }
    return !error;
}

unsigned short ProxyListener::claimablePort(const tcp::endpoint& endpoint, boost::system::error_code& error)
{
    boost::asio::io_context context;
    tcp::acceptor probe(context);
    probe.open(endpoint.protocol(), error);
    if (!error)
        probe.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        probe.bind(endpoint, error);
    const auto bound = error ? tcp::endpoint() : probe.local_endpoint(error);
    return error ? 0 : bound.port();
}

void ProxyListener::startAccepting()
{
    m_loop.track(*this);
    accept();
}

void ProxyListener::accept()
{
    if (!m_acceptor.is_open())
        return;
    m_acceptor.async_accept(
        [self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
            if (!self->m_acceptor.is_open())
                return;
            if (error) {
                // Running out of descriptors and the like passes; try again shortly instead of spinning.
                self->m_retryTimer.expires_after(std::chrono::milliseconds(50));
                self->m_retryTimer.async_wait([self](const boost::system::error_code& waitError) {
                    if (!waitError)
                        self->accept();
                });
                return;
            }
            std::make_shared<ConnectHandler>(std::move(socket), self->m_loop)->handlerAdded();
            self->accept();
        });
}

void ProxyListener::close()
{
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
    m_retryTimer.cancel();
}

} // namespace calmora
