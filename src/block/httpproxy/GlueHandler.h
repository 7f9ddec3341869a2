#pragma once

#include "block/httpproxy/ByteRelay.h"
#include "block/httpproxy/ClosableChannel.h"

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace calmora {

// One end of a tunnel: moves what its own connection sends, unchanged, to the partner's connection.
// Each handler drains its direction until a socket would block and only then waits on the event loop:
// for its own connection to become readable, or for the partner's to become writable. While the
// partner's connection takes nothing more, at most one relay's worth of bytes is read ahead; reading
// then stops until the partner can take more.
//
// Ending: the client ending its output is carried through as a half-close of the target connection, so
// the target's answer still comes back; the target ending its output, once the last of its bytes are
// with the client, closes both connections completely. An error on either side closes both.
//
// Both handlers of a pair run on the same event loop, so each may touch its partner directly.
class GlueHandler : public ClosableChannel, public std::enable_shared_from_this<GlueHandler> {
public:
    using Pointer = std::shared_ptr<GlueHandler>;

    // Two handlers, each the other's partner: the first serves the client connection, the second the
    // target connection. The link is broken when either is closed.
    static std::pair<Pointer, Pointer> matchedPair(ByteRelay::Mode mode = ByteRelay::Mode::splice);

    // Takes over the connection this handler serves; `connectionId` names it in log lines.
    void handlerAdded(boost::asio::ip::tcp::socket connection, std::uint64_t connectionId);

    // Bytes already read from this connection by whoever owned it before: they go to the partner first,
    // ahead of anything read later.
    void replay(std::string bytes);

    // Starts moving bytes; call on both handlers once both have their connection.
    void startReading();

    bool hasContext() const { return connection_.has_value() && !closed_; }
    std::uint64_t connectionId() const { return connectionId_; }
    ByteRelay::Mode relayMode() const { return relay_.mode(); }

    // Closes this connection and the partner's completely.
    void close() override;

    // The most one handler moves in one turn of the loop before letting other connections have theirs.
    static constexpr std::size_t turnBudget = std::size_t{4} << 20;

    explicit GlueHandler(ByteRelay::Mode mode, bool endClosesTunnel);

private:
    void pump();
    void waitReadable();
    void waitWritable();
    void schedulePump();
    void endOfInput();
    void closeOutput();
    void dropUnreadInput();

    Pointer partner_;
    std::optional<boost::asio::ip::tcp::socket> connection_;
    std::uint64_t connectionId_ = 0;
    ByteRelay relay_; // read from this connection, not yet taken by the partner's
    const bool endClosesTunnel_;
    bool pendingRead_ = false; // reading held back until the partner's connection can take more
    bool waitingReadable_ = false;
    bool pumpScheduled_ = false;
    bool inputEnded_ = false;
    bool closed_ = false;
};

} // namespace calmora
