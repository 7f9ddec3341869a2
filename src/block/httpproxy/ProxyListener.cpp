#include "block/httpproxy/ProxyListener.h"

#include "block/httpproxy/ConnectHandler.h"

#include <boost/asio/error.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace calmora {
using boost::asio::ip::tcp;

ProxyListener::ProxyListener(EventLoop& loop, std::shared_ptr<ClosedNotice> notice)
    : m_loop(loop), m_acceptor(loop.context()), m_retryTimer(loop.context()), m_notice(std::move(notice))
{
}

bool ProxyListener::bind(const tcp::endpoint& endpoint, boost::system::error_code& error)
{
    m_acceptor.open(endpoint.protocol(), error);
    if (!error)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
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

std::shared_ptr<ProxyListener> ProxyListener::listenerOn(EventLoop& loop, boost::system::error_code& error)
{
    // Each loop waits on its own descriptor of the one socket: the socket stays open until every loop
    // has closed its descriptor.
    const int descriptor = ::fcntl(m_acceptor.native_handle(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        error = boost::system::error_code(errno, boost::system::system_category());
        return nullptr;
    }
    const auto protocol = m_acceptor.local_endpoint(error).protocol();
    auto listener = std::make_shared<ProxyListener>(loop, m_notice);
    if (!error)
        listener->m_acceptor.assign(protocol, descriptor, error);
    if (error) {
        ::close(descriptor);
        return nullptr;
    }
    return listener;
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
            boost::system::error_code ignored;
            socket.set_option(tcp::socket::reuse_address(true), ignored);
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
