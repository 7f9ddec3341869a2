#pragma once

#include "helperlink/LinkEndpoint.h"
#include "helperlink/LinkExportedObject.h"
#include "platform/ByteBudget.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace calmora::platform {
class UnixSocketListener;
class UnixSocket;
} // namespace calmora::platform

namespace calmora {

// One accepted connection, as its listener's delegate sees it before serving starts.
class LinkServerConnection {
public:
    void setExportedObject(std::shared_ptr<LinkExportedObject> object)
    {
        m_exportedObject = std::move(object);
    }
    const std::shared_ptr<LinkExportedObject>& exportedObject() const { return m_exportedObject; }

private:
    std::shared_ptr<LinkExportedObject> m_exportedObject;
};

// A listener on a service's socket (RUNDIR/<service>.sock). Each connection is served in order on a
// thread of its own; different connections run at the same time. A frame that is not a request of
// the exported protocol is reported as "XPC protocol error, should be <protocol>" and the connection
// is closed; so is a connection whose peer belongs to another user.
class LinkListener {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // Sets the exported object and returns true to serve the connection; false closes it.
        virtual bool shouldAcceptNewConnection(LinkListener& listener, LinkServerConnection& connection) = 0;
    };
    using Reporter = std::function<void(const std::string&)>;

    // How many bytes of request frames all connections together may hold at once; a connection whose
    // frame would pass it is closed. Memory is handed back after a frame of kLargeFrame bytes or more.
    static constexpr std::size_t kMaxBufferedBytes = 64u * 1024u * 1024u;
    static constexpr std::size_t kLargeFrame = 1024u * 1024u;

    // `report` receives the listener's own messages (refused peers, protocol errors).
    LinkListener(std::string serviceName, Reporter report, std::size_t maxBufferedBytes = kMaxBufferedBytes);
    ~LinkListener();
    LinkListener(const LinkListener&) = delete;
    LinkListener& operator=(const LinkListener&) = delete;

    void setDelegate(std::shared_ptr<Delegate> delegate);
    // Takes the socket the service manager handed over for this service, else binds its own, and
    // starts accepting. False with `error` set when the socket cannot be had.
    bool resume(std::string& error);
    // Stops accepting and ends every connection.
    void invalidate();

    // Where clients reach this listener.
    LinkEndpoint endpoint() const;
    const std::string& serviceName() const { return m_serviceName; }

private:
    void serve(platform::UnixSocket& socket);
    // Reads, handles and answers one request; false when the connection is to end. `frameSize` says
    // how large the frame was.
    bool serveRequest(platform::UnixSocket& socket, LinkExportedObject& object, std::size_t& frameSize);

    std::string m_serviceName;
    Reporter m_report;
    platform::ByteBudget m_frameBudget;
    std::shared_ptr<Delegate> m_delegate;
    std::unique_ptr<platform::UnixSocketListener> m_listener;
};

} // namespace calmora
