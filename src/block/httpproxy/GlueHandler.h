#pragma once

#include "block/httpproxy/ClosableChannel.h"

#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace calmora {

// One end of a tunnel: reads its own connection and writes what it reads, unchanged, to the partner's
// connection. A read is only asked for while the partner can take more data, so a slow reader on one side
// holds back reading on the other instead of piling bytes up here. The end of one side's input travels
// through as a half-close; an error or a full close on either side closes both.
//
// Both handlers of a pair run on the same event loop, so each may touch its partner directly.
class GlueHandler : public ClosableChannel, public std::enable_shared_from_this<GlueHandler> {
public:
    using Pointer = std::shared_ptr<GlueHandler>;

    // Two handlers, each the other's partner; the link is broken when either is closed.
    static std::pair<Pointer, Pointer> matchedPair();

    // Takes over the connection this handler serves; `connectionId` names it in log lines.
    void handlerAdded(boost::asio::ip::tcp::socket connection, std::uint64_t connectionId);

    // Bytes already read from this connection by whoever owned it before: they go to the partner first,
    // ahead of anything read later.
    void replay(std::string bytes);

    // Starts reading this connection; call on both handlers once both have their connection.
    void startReading() { read(); }

    bool hasContext() const { return connection_.has_value() && !closed_; }
    std::uint64_t connectionId() const { return connectionId_; }

    // Closes this connection and the partner's completely.
    void close() override;

    // Bytes moved per read; also the most that can wait for the partner at one time.
    static constexpr std::size_t chunkSize = 64 * 1024;

private:
    void read();
    void onRead(const boost::system::error_code& error, std::size_t size);
    bool isWritable() const { return hasContext() && !writeInFlight_; }
    void write(const char* data, std::size_t size, Pointer source);
    void writabilityChanged();
    void closeOutput();

    Pointer partner_;
    std::optional<boost::asio::ip::tcp::socket> connection_;
    std::uint64_t connectionId_ = 0;
    bool pendingRead_ = false;
    bool writeInFlight_ = false;
    bool closeOutputAfterWrite_ = false;
    bool inputClosed_ = false;
    bool closed_ = false;
    std::string replayed_;
    std::array<char, chunkSize> buffer_{};
};

} // namespace calmora
