#pragma once

#include "helperlink/LinkEndpoint.h"
#include "helperlink/LinkInterface.h"
#include "platform/UnixSocket.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// The sending end of the link. It connects on the first message and keeps its socket while the object
// lives, so several messages without a reply can share it (the helper's connection back to the main
// program). The reply to a message is waited for by the process's waiting thread (see
// platform::BackgroundThreads), which runs the handlers; the socket is closed once the reply arrived, so
// that connection serves that one request. A connection that failed once stays
// failed: every later message goes to its error handler.
class LinkConnection {
public:
    using ReplyHandler = std::function<void(const nlohmann::json& value)>;
    using ErrorHandler = std::function<void(const std::string& description)>;

    // How long a reply may keep the connection waiting for its next byte before it gives up; once the
    // reply's frame has begun, it must also be whole within the connection's frame timeout.
    static constexpr std::chrono::seconds kReplyTimeout{60};

    // How long sending a message may wait on a peer that takes nothing: for the listener to take the
    // connection (its backlog is full) and, when given, for the message to be written whole (the peer
    // stopped reading). A message that passes either fails the connection.
    struct SendBounds {
        std::chrono::milliseconds connect = platform::UnixSocket::kConnectTimeout;
        std::optional<std::chrono::milliseconds> write;
    };

    // The service's socket in the link's runtime folder; when that folder is refused (not ours, a
    // symlink), every message goes to its error handler.
    static std::shared_ptr<LinkConnection> toService(std::string_view serviceName);
    static std::shared_ptr<LinkConnection> fromEndpoint(const LinkEndpoint& endpoint);
    // The service's socket in the link's runtime folder, connected now within `bounds`, when a process of
    // our own user listens there; its messages are sent within `bounds`. Nothing when none does (no
    // socket, one nobody serves, or one that takes no connection in time: `error` stays empty), or when
    // the folder or the listener is refused (`error` says why).
    static std::shared_ptr<LinkConnection> toListeningService(std::string_view serviceName,
                                                              const SendBounds& bounds, std::string& error);
    // The listener on `socketPath`, connected now within `bounds` as toListeningService() does, when a
    // process of our own user listens there; the caller has checked where the path lies.
    static std::shared_ptr<LinkConnection> toListener(std::string socketPath, const SendBounds& bounds,
                                                      std::string& error);

    // `frameTimeout` is platform::UnixSocket::kFrameTimeout except in tests.
    explicit LinkConnection(std::string socketPath,
                            std::chrono::milliseconds frameTimeout = platform::UnixSocket::kFrameTimeout);
    ~LinkConnection();
    LinkConnection(const LinkConnection&) = delete;
    LinkConnection& operator=(const LinkConnection&) = delete;

    // Sends one message. With a reply kind other than none, `onReply` runs once with the reply's value
    // when one comes, never on {"noreply": true}; a connection that fails or closes first runs
    // `onError` instead. Returns at once; the handlers run on the waiting thread and must not block
    // (errors of the send itself run on the calling thread).
    void send(const LinkMessage& message, LinkReplyKind replyKind, ReplyHandler onReply,
              ErrorHandler onError);

    // From now on, a reply must be whole within `bound` of its message being sent (else onError runs
    // with "timed out waiting for the peer"), however steadily its bytes trickle in.
    void boundReplyWait(std::chrono::milliseconds bound);
    // From now on, messages are sent within `bounds`; by default a connect waits kConnectTimeout and a
    // write as long as the peer takes.
    void boundSends(const SendBounds& bounds);

    const std::string& socketPath() const { return m_socketPath; }

private:
    struct Socket;
    std::shared_ptr<Socket> connectedSocket(std::string& error);

    std::string m_socketPath;
    std::chrono::milliseconds m_frameTimeout;
    std::optional<std::chrono::milliseconds> m_replyBound;
    SendBounds m_sendBounds;
    std::mutex m_mutex;
    std::shared_ptr<Socket> m_socket;
    std::string m_failure;
};

} // namespace calmora
