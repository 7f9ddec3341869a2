#include "block/httpproxy/ProxyListener.h"

#include "block/httpproxy/ConnectHandler.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include <chrono>

namespace calmora {
using boost::asio::ip::tcp;

ProxyListener::ProxyListener(EventLoop& loop, EventLoopGroup& group, std::function<void()> onClosed)
    : loop_(loop), group_(group), acceptor_(loop.context()), retryTimer_(loop.context()),
      onClosed_(std::move(onClosed))
{
}

ProxyListener::~ProxyListener()
{
    if (onClosed_)
        onClosed_();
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

void ProxyListener::startAccepting()
{
    loop_.track(weak_from_this());
    accept();
}

void ProxyListener::accept()
{
    if (!acceptor_.is_open())
        return;
    EventLoop& connectionLoop = group_.next();
    acceptor_.async_accept(connectionLoop.context(), [self = shared_from_this(),
                                                      &connectionLoop](const boost::system::error_code& error,
                                                                       tcp::socket socket) {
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
        boost::asio::post(connectionLoop.context(), [&connectionLoop, socket = std::move(socket)]() mutable {
            std::make_shared<ConnectHandler>(std::move(socket), connectionLoop)->handlerAdded();
        });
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
