/*
 * Accepts proxy connections on one event loop and starts a ConnectHandler for each, on that loop
 * or on another one the group picks. The port is probed with claimablePort, then bound with bind,
 * and startAccepting follows on the listener's loop. From there accept and its completion handler
 * take turns until the acceptor closes, each pending handler holding a reference that keeps the
 * listener alive. A connection that changes loops travels as a bare descriptor, because a socket
 * object is tied to its own loop's context.
 */
#include "block/httpproxy/ProxyListener.h"

#include "block/httpproxy/ConnectHandler.h"

#include <boost/asio/error.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace calmora {
using boost::asio::ip::tcp;

namespace {

// A connection on its way to another loop as a bare descriptor: closed unless it gets there.
class DescriptorInTransit {
public:
    explicit DescriptorInTransit(int fd) : m_fd(fd) {}
    // The source is left with -1, so moving the posted handler about never closes the descriptor
    // twice.
    DescriptorInTransit(DescriptorInTransit&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    DescriptorInTransit& operator=(DescriptorInTransit&&) = delete;
    ~DescriptorInTransit()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int take() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace

ProxyListener::ProxyListener(EventLoop& loop, std::shared_ptr<ClosedNotice> notice, EventLoopGroup* group)
    : m_loop(loop), m_group(group), m_acceptor(loop.context()), m_retryTimer(loop.context()),
      m_notice(std::move(notice))
{
}

bool ProxyListener::bind(const tcp::endpoint& endpoint, boost::system::error_code& error)
{
    using SharedPort = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
    m_protocol = endpoint.protocol();
    m_acceptor.open(m_protocol, error);
    // Both options must be set before the bind to count for it. The first error skips the
    // remaining steps and closes the acceptor, so port() then gives 0.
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
    // For port 0 this reads back the number the system picked. The probe closes on return, which
    // leaves the port for the real listeners.
    const auto bound = error ? tcp::endpoint() : probe.local_endpoint(error);
    return error ? 0 : bound.port();
}

unsigned short ProxyListener::port() const
{
    boost::system::error_code error;
    const auto endpoint = m_acceptor.local_endpoint(error);
    return error ? 0 : endpoint.port();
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
            // close() also completes a waiting accept with an error; this check ends the cycle
            // then, instead of treating it as a passing failure and starting the timer.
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
            self->serve(std::move(socket));
            self->accept();
        });
}

void ProxyListener::serve(tcp::socket connection)
{
    EventLoop& loop = m_group ? m_group->lessBusy(m_loop) : m_loop;
    boost::system::error_code error;
    // -1 means the connection stays: either this loop was picked or the release failed, and both
    // cases are served here.
    const int descriptor = &loop == &m_loop ? -1 : connection.release(error);
    if (descriptor < 0) {
        std::make_shared<ConnectHandler>(std::move(connection), m_loop)->handlerAdded();
        return;
    }
    boost::asio::post(loop.context(),
                      [&loop, protocol = m_protocol, inTransit = DescriptorInTransit(descriptor)]() mutable {
                          const int fd = inTransit.take();
                          tcp::socket socket(loop.context());
                          boost::system::error_code assignError;
                          socket.assign(protocol, fd, assignError);
                          // take() has already disarmed the guard, so a failed assign must close
                          // the descriptor by hand.
                          if (assignError) {
                              ::close(fd);
                              return;
                          }
                          std::make_shared<ConnectHandler>(std::move(socket), loop)->handlerAdded();
                      });
}

void ProxyListener::close()
{
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
    // A retry whose handler is already queued can't be cancelled; it still reaches accept(), which
    // finds the acceptor closed and returns.
    m_retryTimer.cancel();
}

} // namespace calmora
