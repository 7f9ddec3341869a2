#include "helperlink/LinkConnection.h"

#include "platform/BackgroundThreads.h"

#include "platform/BoundedJson.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/UnixSocket.h"

#include <thread>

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
    if (!platform::linkRuntimeDirectory(folderError))
        connection->m_failure = folderError;
    return connection;
}

std::shared_ptr<LinkConnection> LinkConnection::fromEndpoint(const LinkEndpoint& endpoint)
{
    return std::make_shared<LinkConnection>(endpoint.socketPath);
}

LinkConnection::LinkConnection(std::string socketPath, std::chrono::milliseconds frameTimeout)
    : m_socketPath(std::move(socketPath)), m_frameTimeout(frameTimeout)
{
}

LinkConnection::~LinkConnection() = default;

std::shared_ptr<LinkConnection::Socket> LinkConnection::connectedSocket(std::string& error)
{
    std::lock_guard lock(m_mutex);
    if (!m_failure.empty()) {
        error = m_failure;
        return nullptr;
    }
    if (!m_socket) {
        auto socket = platform::UnixSocket::connectTo(m_socketPath, error);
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
    {
        std::lock_guard writeLock(socket->writeMutex);
        if (!socket->socket.writeFrame(message.encode(), error)) {
            std::lock_guard lock(m_mutex);
            m_failure = error;
            m_socket.reset();
            return fail(error);
        }
    }
    if (replyKind == LinkReplyKind::none)
        return;

    // This connection carries one request: the reply is waited for on its own thread, which owns the
    // socket from here on and closes it once the reply (or the failure) is in.
    {
        std::lock_guard lock(m_mutex);
        m_socket.reset();
        m_failure = "connection already used for a request";
    }
    platform::backgroundThreads().start([socket = std::move(socket), replyKind, frameTimeout = m_frameTimeout,
                                         onReply = std::move(onReply), onError = std::move(onError)] {
        std::string payload;
        std::string readError;
        const auto result = socket->socket.readFrame(payload, readError, kReplyTimeout, frameTimeout);
        socket->socket.close();
        if (result != platform::UnixSocket::ReadResult::frame) {
            if (onError)
                onError(readError);
            return;
        }
        const auto frame = platform::parseBoundedJson(payload);
        if (frame.is_object()) {
            if (const auto noReply = frame.find("noreply"); noReply != frame.end() && *noReply == true)
                return;
            if (const auto value = frame.find("reply");
                value != frame.end() && linkReplyHasKind(*value, replyKind)) {
                if (onReply)
                    onReply(*value);
                return;
            }
        }
        if (onError)
            onError("invalid reply frame");
    });
}

} // namespace calmora
