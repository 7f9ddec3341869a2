#include "block/httpproxy/GlueHandler.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>

namespace calmora {

std::pair<GlueHandler::Pointer, GlueHandler::Pointer> GlueHandler::matchedPair()
{
    auto first = std::make_shared<GlueHandler>();
    auto second = std::make_shared<GlueHandler>();
    first->partner_ = second;
    second->partner_ = first;
    return {first, second};
}

void GlueHandler::handlerAdded(boost::asio::ip::tcp::socket connection, std::uint64_t connectionId)
{
    connection_.emplace(std::move(connection));
    connectionId_ = connectionId;
}

void GlueHandler::replay(std::string bytes)
{
    if (bytes.empty() || !partner_ || !partner_->hasContext())
        return;
    replayed_ = std::move(bytes);
    partner_->write(replayed_.data(), replayed_.size(), shared_from_this());
}

void GlueHandler::read()
{
    if (!hasContext() || inputClosed_)
        return;
    if (!partner_ || !partner_->isWritable()) {
        pendingRead_ = true;
        return;
    }
    connection_->async_read_some(
        boost::asio::buffer(buffer_),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
            self->onRead(error, size);
        });
}

void GlueHandler::onRead(const boost::system::error_code& error, std::size_t size)
{
    if (closed_)
        return;
    if (size > 0) {
        // A partner that went away drops the message; close() has then already ended this side too.
        if (partner_ && partner_->hasContext())
            partner_->write(buffer_.data(), size, shared_from_this());
        read();
        return;
    }
    if (error == boost::asio::error::eof) {
        inputClosed_ = true;
        if (!partner_ || !partner_->hasContext()) {
            close();
            return;
        }
        partner_->closeOutput();
        // Both directions have ended: nothing more can travel through the tunnel.
        if (partner_->inputClosed_)
            close();
        return;
    }
    close();
}

void GlueHandler::write(const char* data, std::size_t size, Pointer source)
{
    writeInFlight_ = true;
    boost::asio::async_write(*connection_, boost::asio::buffer(data, size),
                             [self = shared_from_this(), source = std::move(source)](
                                 const boost::system::error_code& error, std::size_t) {
                                 self->writeInFlight_ = false;
                                 if (self->closed_)
                                     return;
                                 if (error) {
                                     self->close();
                                     return;
                                 }
                                 if (self->closeOutputAfterWrite_)
                                     self->closeOutput();
                                 self->writabilityChanged();
                             });
}

void GlueHandler::writabilityChanged()
{
    if (partner_ && partner_->hasContext() && partner_->pendingRead_) {
        partner_->pendingRead_ = false;
        partner_->read();
    }
}

void GlueHandler::closeOutput()
{
    if (!hasContext())
        return;
    if (writeInFlight_) {
        closeOutputAfterWrite_ = true;
        return;
    }
    closeOutputAfterWrite_ = false;
    boost::system::error_code ignored;
    connection_->shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

void GlueHandler::close()
{
    if (closed_)
        return;
    closed_ = true;
    if (connection_) {
        boost::system::error_code ignored;
        connection_->close(ignored);
    }
    // Dropping the link breaks the pair's reference cycle; operations still under way hold what they need.
    if (auto partner = std::move(partner_))
        partner->close();
}

} // namespace calmora
