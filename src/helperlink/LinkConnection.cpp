/*
 * Sends framed messages over a Unix socket and passes a reply to its handler later, from a
 * background watch. A connection starts out either connected (toListeningService, toListener) or
 * with just a path, and then the first send connects. A message without a reply leaves the socket
 * open for more; one that expects a reply gives the socket to the watch and uses the connection
 * up. Once m_failure is set, later sends report it instead of connecting again. Bounds must be set
 * before the send they are meant for.
 */
#include "helperlink/LinkConnection.h"

#include "platform/BackgroundThreads.h"
#include "platform/BoundedJson.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/UnixSocket.h"

namespace calmora {

// The socket, shared with the threads that wait for replies on it; writes are serialised.
struct LinkConnection::Socket {
    explicit Socket(platform::UnixSocket connected) : socket(std::move(connected)) {}
    std::mutex writeMutex;
    platform::UnixSocket socket;
};

std::shared_ptr<LinkConnection> LinkConnection::toService(std::string_view serviceName)
{
    auto connection = std::make_shared<LinkConnection>(platform::socketPathForService(serviceName).string());
    // A socket in a folder another user controls could be anyone's listener: such a service is not
    // talked to at all.
    std::string folderError;
    // The refusal is stored instead of returned, so the caller gets a connection either way and
    // learns of the problem through the error handler of its first send.
    if (!platform::linkRuntimeDirectory(folderError))
        connection->m_failure = folderError;
    return connection;
}

std::shared_ptr<LinkConnection> LinkConnection::fromEndpoint(const LinkEndpoint& endpoint)
{
    // The folder is not checked on this path; the check that the peer is our own user still runs
    // when the first send connects.
    return std::make_shared<LinkConnection>(endpoint.socketPath);
}

std::shared_ptr<LinkConnection>
LinkConnection::toListeningService(std::string_view serviceName, const SendBounds& bounds, std::string& error)
{
    if (!platform::linkRuntimeDirectory(error))
        return nullptr;
    return toListener(platform::socketPathForService(serviceName).string(), bounds, error);
}

std::shared_ptr<LinkConnection> LinkConnection::toListener(std::string socketPath, const SendBounds& bounds,
                                                           std::string& error)
{
    // The text of a failed connect ends here and is not passed on. `error` is handed only to the
    // peer check, so when nothing accepts the connection it stays as the caller had it.
    std::string unanswered;
    auto socket = platform::UnixSocket::connectTo(socketPath, unanswered, bounds.connect);
    if (!socket || !socket->peerIsOwnUser(socketPath, error))
        return nullptr;
    auto connection = std::make_shared<LinkConnection>(std::move(socketPath));
    connection->m_sendBounds = bounds;
    connection->m_socket = std::make_shared<Socket>(std::move(*socket));
    return connection;
}

LinkConnection::LinkConnection(std::string socketPath, std::chrono::milliseconds frameTimeout)
    : m_socketPath(std::move(socketPath)), m_frameTimeout(frameTimeout)
{
}

LinkConnection::~LinkConnection() = default;

void LinkConnection::boundReplyWait(std::chrono::milliseconds bound)
{
    std::lock_guard lock(m_mutex);
    m_replyBound = bound;
}

void LinkConnection::boundSends(const SendBounds& bounds)
{
    std::lock_guard lock(m_mutex);
    m_sendBounds = bounds;
}

std::shared_ptr<LinkConnection::Socket> LinkConnection::connectedSocket(std::string& error)
{
    std::lock_guard lock(m_mutex);
    if (!m_failure.empty()) {
        error = m_failure;
        return nullptr;
    }
    // Connecting under m_mutex keeps two simultaneous first sends from opening a socket each: the
    // second waits, then finds the first one's socket.
    if (!m_socket) {
        // Another account's listener in our place would get the request: only our own user's is talked to.
        auto socket = platform::UnixSocket::connectToOwnUser(m_socketPath, error, m_sendBounds.connect);
        if (!socket) {
            m_failure = error;
            return nullptr;
        }
        m_socket = std::make_shared<Socket>(std::move(*socket));
    }
    return m_socket;
}

void LinkConnection::send(const LinkMessage& message, LinkReplyKind replyKind, ReplyHandler onReply,
                          ErrorHandler onError)
{
    const auto fail = [&](const std::string& description) {
        if (onError)
            onError(description);
    };
    std::string error;
    auto socket = connectedSocket(error);
    if (!socket)
        return fail(error);
    std::optional<std::chrono::milliseconds> writeBound;
    {
        // Copied out so that m_mutex is not held during a slow write.
        std::lock_guard lock(m_mutex);
        writeBound = m_sendBounds.write;
    }
    {
        // m_mutex is taken inside this lock when a write fails, so code holding m_mutex must never
        // wait for writeMutex, or two threads could block each other.
        std::lock_guard writeLock(socket->writeMutex);
        if (!socket->socket.writeFrame(message.encode(), error, writeBound)) {
            std::lock_guard lock(m_mutex);
            m_failure = error;
            // Part of the frame may already be out, so another frame on this socket could be
            // misread by the peer; the connection is given up instead.
            m_socket.reset();
            return fail(error);
        }
    }
    if (replyKind == LinkReplyKind::none)
        return;

    // This connection carries one request: the reply is waited for by the process's waiting thread,
    // which owns the socket from here on and closes it once the reply (or the failure) is in.
    std::optional<std::chrono::steady_clock::time_point> replyDeadline;
    {
        // The deadline counts from here, after the write, so time spent connecting and sending
        // does not shorten the wait for the reply.
        std::lock_guard lock(m_mutex);
        m_socket.reset();
        m_failure = "connection already used for a request";
        if (m_replyBound)
            replyDeadline = std::chrono::steady_clock::now() + *m_replyBound;
    }
    // What the waiting thread keeps of one request until its reply (or failure) is in.
    struct PendingReply {
        std::shared_ptr<Socket> socket;
        platform::UnixSocket::PartialFrame frame;
        // Empty until the first header bytes are in; the frame timeout runs from that moment.
        std::optional<std::chrono::steady_clock::time_point> frameBegan;
        LinkReplyKind replyKind;
        ReplyHandler onReply;
        ErrorHandler onError;

        void fail(const std::string& description) const
        {
            // Closed before the handler is called, so a slow handler does not keep the peer's
            // connection open.
            socket->socket.close();
            if (onError)
                onError(description);
        }
        void deliver() const
        {
            socket->socket.close();
            const auto reply = platform::parseBoundedJson(frame.payload);
            if (reply.is_object()) {
                // A true "noreply" ends the request quietly: neither handler runs.
                if (const auto noReply = reply.find("noreply"); noReply != reply.end() && *noReply == true)
                    return;
                // A value of another kind than the sender asked for falls through to the error
                // handler.
                if (const auto value = reply.find("reply");
                    value != reply.end() && linkReplyHasKind(*value, replyKind)) {
                    if (onReply)
                        onReply(*value);
                    return;
                }
            }
            if (onError)
                onError("invalid reply frame");
        }
    };
    using Event = platform::BackgroundThreads::WatchEvent;
    using std::chrono::milliseconds;
    // Read before `socket` is moved into the pending reply below, which leaves it null.
    const int fd = socket->socket.fd();
    auto pending = std::make_shared<PendingReply>(
        PendingReply{std::move(socket), {}, {}, replyKind, std::move(onReply), std::move(onError)});
    // Each wait for the next byte is bounded by kReplyTimeout; once the frame has begun, all of it must
    // come within the frame timeout.
    const auto firstWait =
        replyDeadline
            ? std::min<milliseconds>(kReplyTimeout, std::chrono::ceil<milliseconds>(
                                                        *replyDeadline - std::chrono::steady_clock::now()))
            : milliseconds(kReplyTimeout);
    // The deadline can pass before the watch starts, which would make the wait negative; it is
    // raised to 0. The callback returns the next wait, or nothing once deliver or fail has run.
    platform::backgroundThreads()->watch(
        fd, std::max(firstWait, milliseconds(0)),
        [pending, frameTimeout = m_frameTimeout, replyDeadline](Event event) -> std::optional<milliseconds> {
            const auto now = std::chrono::steady_clock::now();
            if (event == Event::readable) {
                std::string readError;
                // An empty result means the frame is still incomplete; what has arrived stays in
                // pending->frame for the next event.
                if (const auto result = pending->socket->socket.readAvailable(pending->frame, readError)) {
                    if (*result == platform::UnixSocket::ReadResult::frame)
                        pending->deliver();
                    else
                        pending->fail(readError);
                    return std::nullopt;
                }
                if (!pending->frameBegan && !pending->frame.header.empty())
                    pending->frameBegan = now;
            }
            // The nearest limit wins: a frame begun 400 ms ago with a 1000 ms timeout has 600 ms
            // left, but a reply deadline 250 ms away cuts that to 250. Rounding up keeps a
            // remainder of 0.4 ms as 1 ms instead of 0, which would count as timed out.
            auto left = pending->frameBegan
                            ? std::chrono::ceil<milliseconds>(*pending->frameBegan + frameTimeout - now)
                            : milliseconds(kReplyTimeout);
            if (replyDeadline)
                left = std::min(left, std::chrono::ceil<milliseconds>(*replyDeadline - now));
            if (event == Event::timedOut || left <= milliseconds(0)) {
                pending->fail("timed out waiting for the peer");
                return std::nullopt;
            }
            return std::min<milliseconds>(kReplyTimeout, left);
        });
}

} // namespace calmora
