#include "block/httpproxy/ProxyListener.h"

#include "block/httpproxy/ConnectHandler.h"

#include <boost/asio/error.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace calmora {
using boost::asio::ip::tcp;

ProxyListener::ProxyListener(EventLoop& loop, std::shared_ptr<ClosedNotice> notice)
    : loop_(loop), acceptor_(loop.context()), retryTimer_(loop.context()), notice_(std::move(notice))
{
}

bool ProxyListener::bind(const tcp::endpoint& endpoint, boost::system::error_code& error)
{
    acceptor_.open(endpoint.protocol(), error);
    if (!error)
        acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        acceptor_.bind(endpoint, error);
    if (!error)
        acceptor_.listen(tcp::acceptor::max_listen_connections, error);
    if (error) {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    }
    return !error;
}

std::shared_ptr<ProxyListener> ProxyListener::listenerOn(EventLoop& loop, boost::system::error_code& error)
{
    // Each loop waits on its own descriptor of the one socket: the socket stays open until every loop
    // has closed its descriptor.
    const int descriptor = ::fcntl(acceptor_.native_handle(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        error = boost::system::error_code(errno, boost::system::system_category());
        return nullptr;
    }
    const auto protocol = acceptor_.local_endpoint(error).protocol();
    auto listener = std::make_shared<ProxyListener>(loop, notice_);
    if (!error)
        listener->acceptor_.assign(protocol, descriptor, error);
    if (error) {
        ::close(descriptor);
        return nullptr;
    }
    return listener;
}

void ProxyListener::startAccepting()
{
    loop_.track(*this);
    accept();
}

void ProxyListener::accept()
{
    if (!acceptor_.is_open())
        return;
    acceptor_.async_accept(
        [self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
            if (!self->acceptor_.is_open())
                return;
            if (error) {
                // Running out of descriptors and the like passes; try again shortly instead of spinning.
                self->retryTimer_.expires_after(std::chrono::milliseconds(50));
                self->retryTimer_.async_wait([self](const boost::system::error_code& waitError) {
                    if (!waitError)
                        self->accept();
                });
                return;
            }
            boost::system::error_code ignored;
            socket.set_option(tcp::socket::reuse_address(true), ignored);
            std::make_shared<ConnectHandler>(std::move(socket), self->loop_)->handlerAdded();
            self->accept();
        });
}

void ProxyListener::close()
{
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retryTimer_.cancel();
}

} // namespace calmora
