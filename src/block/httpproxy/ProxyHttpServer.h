#pragma once

#include "block/httpproxy/EventLoopGroup.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace calmora {

// A local HTTP proxy that only tunnels: every CONNECT request it accepts becomes a raw two-way tunnel to
// the requested host; every other request is refused with 400. It listens on 127.0.0.1 only, so no
// other machine can use it as a relay.
class ProxyHttpServer {
public:
    // Builds the event-loop group, one thread per online processor; binds nothing yet.
    ProxyHttpServer();
    // Shuts the group down if shutdown() was not called.
    ~ProxyHttpServer();
    ProxyHttpServer(const ProxyHttpServer&) = delete;
    ProxyHttpServer& operator=(const ProxyHttpServer&) = delete;

    // Binds the port and serves until the listening socket closes (shutdown() from another thread).
    // Returns at once, after logging the failure, when the port cannot be bound. Blocks the calling
    // thread, which therefore must be neither the main thread nor one of the group's threads.
    void start(int port);

    // Closes the listening socket and every connection and stops the group's threads; a server that was
    // shut down cannot be started again. Call from any thread but the group's own.
    void shutdown();

    // True once a listening socket was bound, and from then on.
    bool isRunning() const { return m_isRunning.load(); }

    static constexpr const char* loggerLabel = "http_server";

private:
    std::atomic<bool> m_isRunning{false};
    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    bool m_shutDown = false;
    // Last, so that it goes first: a listener dropped with its loop still reports to the members above.
    EventLoopGroup m_group;
};

} // namespace calmora
