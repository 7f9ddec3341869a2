#include "block/httpproxy/GlueHandler.h"

#include <boost/asio/post.hpp>

#include <sys/socket.h>

#include <array>

namespace calmora {

GlueHandler::GlueHandler(ByteRelay::Mode mode, bool endClosesTunnel)
    : relay_(mode), endClosesTunnel_(endClosesTunnel)
{
}

std::pair<GlueHandler::Pointer, GlueHandler::Pointer> GlueHandler::matchedPair(ByteRelay::Mode mode)
{
    auto client = std::make_shared<GlueHandler>(mode, false);
    auto target = std::make_shared<GlueHandler>(mode, true);
    client->partner_ = target;
    target->partner_ = client;
    return {client, target};
}

void GlueHandler::handlerAdded(boost::asio::ip::tcp::socket connection, std::uint64_t connectionId)
{
    connection_.emplace(std::move(connection));
    connectionId_ = connectionId;
    // Every transfer is tried at once and waited for only when it would block.
    boost::system::error_code ignored;
    connection_->non_blocking(true, ignored);
}

void GlueHandler::startReading()
{
    // A blocking socket would stall the whole loop in the first transfer that has to wait.
    if (!connection_ || !connection_->non_blocking()) {
        close();
        return;
    }
    pump();
}

void GlueHandler::replay(std::string bytes)
{
    if (!bytes.empty())
        relay_.prepend(std::move(bytes));
}

void GlueHandler::pump()
{
    if (!hasContext() || !partner_ || !partner_->hasContext())
        return;
    const int source = connection_->native_handle();
    const int sink = partner_->connection_->native_handle();
    std::size_t movedThisTurn = 0;
    bool sourceDry = false;
    for (;;) {
        bool progressed = false;
        if (!inputEnded_ && !sourceDry) {
            const auto step = relay_.fill(source);
            switch (step.outcome) {
            case ByteRelay::Outcome::moved:
                progressed = true;
                movedThisTurn += step.bytes;
                break;
            case ByteRelay::Outcome::wouldBlock:
                sourceDry = true;
                break;
            case ByteRelay::Outcome::full:
                break;
            case ByteRelay::Outcome::ended:
                inputEnded_ = true;
                break;
            case ByteRelay::Outcome::failed:
                close();
                return;
            }
        }
        if (!relay_.empty()) {
            const auto step = relay_.drain(sink);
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
    if (!relay_.empty()) {
        // The partner takes nothing more for now. Reading goes on only while the relay has room.
        waitWritable();
        if (!inputEnded_ && sourceDry)
            waitReadable();
        return;
    }
    if (inputEnded_) {
        endOfInput();
        return;
    }
    relay_.releaseIdleMemory();
    waitReadable();
}

void GlueHandler::waitReadable()
{
    if (waitingReadable_)
        return;
    waitingReadable_ = true;
    connection_->async_wait(boost::asio::ip::tcp::socket::wait_read,
                            [self = shared_from_this()](const boost::system::error_code& error) {
                                self->waitingReadable_ = false;
                                if (!error)
                                    self->pump();
                            });
}

void GlueHandler::waitWritable()
{
    if (pendingRead_)
        return;
    pendingRead_ = true;
    partner_->connection_->async_wait(boost::asio::ip::tcp::socket::wait_write,
                                      [self = shared_from_this()](const boost::system::error_code& error) {
                                          self->pendingRead_ = false;
                                          if (!error)
                                              self->pump();
                                      });
}

void GlueHandler::schedulePump()
{
    if (pumpScheduled_)
        return;
    pumpScheduled_ = true;
    boost::asio::post(connection_->get_executor(), [self = shared_from_this()] {
        self->pumpScheduled_ = false;
        self->pump();
    });
}

void GlueHandler::endOfInput()
{
    relay_.release();
    // The target is done: once its last bytes are with the client there is nothing left to wait for,
    // and a client that stays silent must not hold both connections open.
    if (endClosesTunnel_) {
        close();
        return;
    }
    partner_->closeOutput();
    if (partner_->inputEnded_ && partner_->relay_.empty())
        close();
}

void GlueHandler::closeOutput()
{
    if (!hasContext())
        return;
    boost::system::error_code ignored;
    connection_->shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

void GlueHandler::dropUnreadInput()
{
    // Closing a socket with unread input makes the system reset the connection, which can throw away
    // what is still queued for the peer; what is already here is read and dropped first.
    std::array<char, 16384> scratch;
    for (int i = 0; i < 64; ++i) {
        if (::recv(connection_->native_handle(), scratch.data(), scratch.size(), MSG_DONTWAIT) <= 0)
            return;
    }
}

void GlueHandler::close()
{
    if (closed_)
        return;
    closed_ = true;
    const auto self = weak_from_this().lock(); // the partner may hold the last reference to this one
    if (connection_) {
        dropUnreadInput();
        boost::system::error_code ignored;
        connection_->close(ignored);
    }
    relay_.release();
    // Dropping the link breaks the pair's reference cycle; waits still under way hold what they need.
    if (auto partner = std::move(partner_))
        partner->close();
}

} // namespace calmora
