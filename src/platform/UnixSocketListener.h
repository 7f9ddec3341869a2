#pragma once

#include "platform/UnixSocket.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace calmora::platform {

// A listening Unix-domain stream socket that serves every accepted connection on a thread of its own.
// Connections from a process of another user are closed at once (SO_PEERCRED) and reported, and so
// are connections beyond kMaxConnections open at once. The accepting thread sleeps until a peer
// connects, a connection ends (its thread is joined then) or the listener stops.
class UnixSocketListener {
public:
    static constexpr long kMaxConnections = 64;
    // How long accepting pauses when the process or the system is out of descriptors.
    static constexpr std::chrono::milliseconds kAcceptBackOff{250};

    // Runs on the connection's own thread; the connection closes when it returns. What it throws is
    // reported and ends that connection only.
    using ConnectionHandler = std::function<void(UnixSocket&)>;
    using Reporter = std::function<void(const std::string&)>;

    UnixSocketListener(ConnectionHandler handler, Reporter report);
    ~UnixSocketListener();
    UnixSocketListener(const UnixSocketListener&) = delete;
    UnixSocketListener& operator=(const UnixSocketListener&) = delete;

    // Binds `path` (owner-only) and listens. A socket file left behind by a process that has gone, or one
    // where a process of another user listens, is replaced; a path where a listener of our own user still
    // answers, or that is not a socket, is refused.
    bool bindTo(const std::string& path, std::string& error);
    // Takes a listening socket on `path` handed over by the service manager (LISTEN_PID / LISTEN_FDS,
    // descriptor 3) and clears those variables. False when none was handed over for this path.
    bool adoptInherited(const std::string& path);

    // Starts accepting on a thread of its own.
    void start();
    // Stops accepting, wakes every connection and waits for their threads. Removes a socket file we bound.
    void stop();

    const std::string& path() const { return m_path; }

private:
    struct Connection;
    void acceptLoop();
    void reapFinished();
    void backOff(int acceptError);
    // Wakes the accepting thread: to stop, or to join a connection that has ended.
    void wake() const;

    ConnectionHandler m_handler;
    Reporter m_report;
    std::string m_path;
    bool m_ownsPath = false;
    UnixSocket m_socket;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    // Touched by the accepting thread only: each condition is reported once until it clears.
    bool m_reportedOutOfResources = false;
    bool m_reportedFull = false;
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::list<std::shared_ptr<Connection>> m_connections;
};

} // namespace calmora::platform
