#include "block/httpproxy/GlueHandler.h"

#include <boost/asio/post.hpp>

#include <sys/socket.h>

#include <array>

namespace calmora {

GlueHandler::GlueHandler(ByteRelay::Mode mode, bool endClosesTunnel)
    : m_relay(mode), m_endClosesTunnel(endClosesTunnel)
{
}

std::pair<GlueHandler::Pointer, GlueHandler::Pointer> GlueHandler::matchedPair(ByteRelay::Mode mode)
{
    auto client = std::make_shared<GlueHandler>(mode, false);
    auto target = std::make_shared<GlueHandler>(mode, true);
    client->m_partner = target;
    target->m_partner = client;
    return {client, target};
}

void GlueHandler::handlerAdded(boost::asio::ip::tcp::socket connection, std::uint64_t connectionId)
{
    m_connection.emplace(std::move(connection));
    m_connectionId = connectionId;
    // Every transfer is tried at once and waited for only when it would block.
    boost::system::error_code ignored;
    m_connection->non_blocking(true, ignored);
}

void GlueHandler::startReading()
{
    // A blocking socket would stall the whole loop in the first transfer that has to wait.
    if (!m_connection || !m_connection->non_blocking()) {
        close();
        return;
    }
    pump();
}

void GlueHandler::replay(std::string bytes)
{
    if (!bytes.empty())
        m_relay.prepend(std::move(bytes));
}

void GlueHandler::pump()
{
    if (!hasContext() || !m_partner || !m_partner->hasContext())
        return;
    const int source = m_connection->native_handle();
    const int sink = m_partner->m_connection->native_handle();
    std::size_t movedThisTurn = 0;
    bool sourceDry = false;
    for (;;) {
        bool progressed = false;
        // Everything the source has is taken in before any of it goes out: a non-blocking read stops at
        // what had arrived when it began, and handing the sink each such piece on its own would cost a
        // write, and a wake-up of the reader on the other side, per piece.
        bool mayFill = !m_inputEnded && !sourceDry;
        while (mayFill) {
            const auto step = m_relay.fill(source);
            mayFill = false;
            switch (step.outcome) {
            case ByteRelay::Outcome::moved:
                progressed = true;
                movedThisTurn += step.bytes;
                mayFill = movedThisTurn < turnBudget;
                break;
            case ByteRelay::Outcome::wouldBlock:
                sourceDry = true;
                break;
            case ByteRelay::Outcome::full:
                break;
            case ByteRelay::Outcome::ended:
                m_inputEnded = true;
                break;
            case ByteRelay::Outcome::failed:
                close();
                return;
            }
        }
        if (!m_relay.empty()) {
            const auto step = m_relay.drain(sink);
            if (step.outcome == ByteRelay::Outcome::failed) {
                close();
                return;
            }
            if (step.outcome == ByteRelay::Outcome::moved) {
                progressed = true;
                movedThisTurn += step.bytes;
            }
        }
        if (!progressed)
            break;
        if (movedThisTurn >= turnBudget) {
            schedulePump();
            return;
        }
    }
    if (!m_relay.empty()) {
        // The partner takes nothing more for now. Reading goes on only while the relay has room.
        waitWritable();
        if (!m_inputEnded && sourceDry)
            waitReadable();
        return;
    }
    if (m_inputEnded) {
        endOfInput();
        return;
    }
    m_relay.releaseIdleMemory();
    waitReadable();
}

void GlueHandler::waitReadable()
{
    if (m_waitingReadable)
        return;
    m_waitingReadable = true;
    m_connection->async_wait(boost::asio::ip::tcp::socket::wait_read,
                             [self = shared_from_this()](const boost::system::error_code& error) {
                                 self->m_waitingReadable = false;
                                 if (!error)
                                     self->pump();
                             });
}

void GlueHandler::waitWritable()
{
    if (m_pendingRead)
        return;
    m_pendingRead = true;
    m_partner->m_connection->async_wait(boost::asio::ip::tcp::socket::wait_write,
                                        [self = shared_from_this()](const boost::system::error_code& error) {
                                            self->m_pendingRead = false;
                                            if (!error)
                                                self->pump();
                                        });
}

void GlueHandler::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    boost::asio::post(m_connection->get_executor(), [self = shared_from_this()] {
        self->m_pumpScheduled = false;
        self->pump();
    });
}

void GlueHandler::endOfInput()
{
    m_relay.release();
    // The target is done: once its last bytes are with the client there is nothing left to wait for,
    // and a client that stays silent must not hold both connections open.
    if (m_endClosesTunnel) {
        close();
        return;
    }
    m_partner->closeOutput();
    if (m_partner->m_inputEnded && m_partner->m_relay.empty())
        close();
}

void GlueHandler::closeOutput()
{
    if (!hasContext())
        return;
    boost::system::error_code ignored;
    m_connection->shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

void GlueHandler::dropUnreadInput()
{
    // Closing a socket with unread input makes the system reset the connection, which can throw away
    // what is still queued for the peer; what is already here is read and dropped first.
    std::array<char, 16384> scratch;
    for (int i = 0; i < 64; ++i) {
        if (::recv(m_connection->native_handle(), scratch.data(), scratch.size(), MSG_DONTWAIT) <= 0)
            return;
    }
}

void GlueHandler::close()
{
    if (m_closed)
        return;
    m_closed = true;
    const auto self = weak_from_this().lock(); // the partner may hold the last reference to this one
    if (m_connection) {
        dropUnreadInput();
        boost::system::error_code ignored;
        m_connection->close(ignored);
    }
    m_relay.release();
    // Dropping the link breaks the pair's reference cycle; waits still under way hold what they need.
    if (auto partner = std::move(m_partner))
        partner->close();
}

} // namespace calmora
