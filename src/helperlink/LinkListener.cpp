#include "helperlink/LinkListener.h"

#include "platform/FreedMemory.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/UnixSocket.h"
#include "platform/UnixSocketListener.h"

namespace calmora {

LinkListener::LinkListener(std::string serviceName, Reporter report, std::size_t maxBufferedBytes)
    : m_serviceName(std::move(serviceName)), m_report(std::move(report)), m_frameBudget(maxBufferedBytes)
{
}

LinkListener::~LinkListener()
{
    invalidate();
}

void LinkListener::setDelegate(std::shared_ptr<Delegate> delegate)
{
    m_delegate = std::move(delegate);
}

bool LinkListener::resume(std::string& error)
{
    if (m_listener)
        return true;
    auto listener = std::make_unique<platform::UnixSocketListener>(
        [this](platform::UnixSocket& socket) { serve(socket); }, m_report);
    const auto path = platform::socketPathForService(m_serviceName).string();
    if (!listener->adoptInherited(path)) {
        if (!platform::linkRuntimeDirectory(error))
            return false;
        if (!listener->bindTo(path, error))
            return false;
    }
    listener->start();
    m_listener = std::move(listener);
    return true;
}

void LinkListener::invalidate()
{
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
}

LinkEndpoint LinkListener::endpoint() const
{
    return LinkEndpoint{m_listener ? m_listener->path()
                                   : platform::socketPathForService(m_serviceName).string()};
}

void LinkListener::serve(platform::UnixSocket& socket)
{
    LinkServerConnection connection;
    if (!m_delegate || !m_delegate->shouldAcceptNewConnection(*this, connection) ||
        !connection.exportedObject())
        return;
    for (;;) {
        std::size_t frameSize = 0;
        const bool goOn = serveRequest(socket, *connection.exportedObject(), frameSize);
        // The frame and everything made from it are gone now; without this their pages would stay.
        if (frameSize >= kLargeFrame)
            platform::returnFreedMemory();
        if (!goOn)
            return;
    }
}

bool LinkListener::serveRequest(platform::UnixSocket& socket, LinkExportedObject& object,
                                std::size_t& frameSize)
{
    const auto& interface = object.exportedInterface();
    // Held until the frame is gone: declared before it, so released after it.
    std::optional<platform::ByteBudget::Reservation> buffered;
    std::string payload;
    std::string error;
    // An idle connection may wait for its next request as long as it likes; a peer that began a
    // frame and stalls would hold its thread for ever.
    const auto result = socket.readFrame(payload, error, std::nullopt, platform::UnixSocket::kFrameTimeout,
                                         [&](std::uint32_t size) {
                                             frameSize = size;
                                             buffered = m_frameBudget.reserve(size);
                                             return buffered.has_value();
                                         });
    if (result == platform::UnixSocket::ReadResult::tooLarge ||
        result == platform::UnixSocket::ReadResult::refused ||
        result == platform::UnixSocket::ReadResult::timedOut) {
        m_report("Closed a connection on " + m_serviceName + ": " + error);
        return false;
    }
    if (result != platform::UnixSocket::ReadResult::frame)
        return false;
    const auto message = LinkMessage::decode(payload);
    if (!message || !interface.accepts(*message)) {
        m_report("XPC protocol error, should be " + std::string(interface.name));
        return false;
    }
    const auto* method = interface.find(message->method);
    bool replied = false;
    bool delivered = true;
    object.invoke(*message, [&](const nlohmann::json& value) {
        if (replied || method->reply == LinkReplyKind::none)
            return;
        replied = true;
        std::string writeError;
        delivered = socket.writeFrame(linkreply::encodeReply(value), writeError);
        if (!delivered)
            m_report("Closed a connection on " + m_serviceName + ": " + writeError);
    });
    if (!replied && method->reply != LinkReplyKind::none) {
        std::string writeError;
        delivered = socket.writeFrame(linkreply::encodeNoReply(), writeError);
    }
    // A reply that could not be sent (too large, peer gone) ends the connection, so the sender
    // hears of it at once instead of waiting out its bound.
    return delivered;
}

} // namespace calmora
