/*
 * Serves a Unix-domain stream socket: one thread accepts, and each admitted connection runs the
 * handler on its own thread. bindTo() or adoptInherited() has to supply the socket before start(),
 * which does nothing without one. Writing to the eventfd m_wakeFd interrupts the accepting
 * thread's sleep, both when stop() is called and when a connection's thread is done; m_stopping
 * and the `finished` flags then tell what happened. m_mutex guards m_connections. stop() joins the
 * accepting thread before it takes that list, so no connection can be added behind its back.
 */
#include "platform/UnixSocketListener.h"

#include "platform/RunCatching.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace calmora::platform {

// The thread works through a raw pointer to this object, so the object must stay in m_connections
// until the thread is joined. Destroying it with the thread still joinable would end the process.
struct UnixSocketListener::Connection {
    explicit Connection(UnixSocket connected) : socket(std::move(connected)) {}
    UnixSocket socket;
    std::thread thread;
    // Set by the connection's thread without m_mutex and read by the accepting thread, hence
    // atomic.
    std::atomic<bool> finished{false};
};

namespace {

constexpr int kSystemdFirstFd = 3;

// Errors of accept() that last until descriptors or memory are freed elsewhere.
bool isOutOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The path must fit with its terminating NUL: with the 108 bytes Linux gives sun_path, 107
// characters pass and 108 are refused rather than cut short, which would name another file.
bool fillAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

UnixSocketListener::UnixSocketListener(ConnectionHandler handler, Reporter report)
    : m_handler(std::move(handler)), m_report(std::move(report))
{
}

UnixSocketListener::~UnixSocketListener()
{
    stop();
}

bool UnixSocketListener::bindTo(const std::string& path, std::string& error)
{
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        error = "invalid socket path \"" + path + "\"";
        return false;
    }
    struct stat status {};
    // lstat() looks at the entry itself, so a symbolic link counts as "not a socket" even when it
    // points to one. When nothing is there, or the lookup fails, bind() below decides and reports.
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        // A listener of ours still serves there. A socket left by a process that has gone is replaced, and
        // so is another user's listener: it must not keep ours out of a folder of ours.
        std::string connectError;
        if (UnixSocket::connectToOwnUser(path, connectError)) {
            error = "another process already listens on " + path;
            return false;
        }
        ::unlink(path.c_str());
    }
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) {
        error = std::strerror(errno);
        return false;
    }
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        error = "cannot bind " + path + ": " + std::strerror(errno);
        return false;
    }
    ::chmod(path.c_str(), 0600);
    // bind() has already created the file and m_ownsPath is not yet set, so stop() would not
    // remove it: a failure here has to unlink it itself.
    if (::listen(socket.fd(), SOMAXCONN) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    // Members change only after every step has succeeded; on an earlier return the local socket
    // closes itself and the listener stays as it was.
    m_socket = std::move(socket);
    m_path = path;
    m_ownsPath = true;
    return true;
}

bool UnixSocketListener::adoptInherited(const std::string& path)
{
    const char* listenPid = std::getenv("LISTEN_PID");
    const char* listenFds = std::getenv("LISTEN_FDS");
    // The variables are inherited through the environment, so they may be meant for another
    // process: LISTEN_PID must name this one.
    if (!listenPid || !listenFds || std::atol(listenPid) != static_cast<long>(::getpid()) ||
        std::atoi(listenFds) < 1)
        return false;
    sockaddr_un address{};
    socklen_t length = sizeof(address);
    if (::getsockname(kSystemdFirstFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sun_family != AF_UNIX)
        return false;
    // The kernel may fill sun_path without a terminating NUL, so the search for the end is bounded
    // by the array.
    const auto pathLength = ::strnlen(address.sun_path, sizeof(address.sun_path));
    if (std::string(address.sun_path, pathLength) != path)
        return false;
    ::fcntl(kSystemdFirstFd, F_SETFD, FD_CLOEXEC);
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    m_socket = UnixSocket(kSystemdFirstFd);
    m_path = path;
    // The socket file belongs to the service manager, which goes on using it, so stop() must leave
    // it in place.
    m_ownsPath = false;
    return true;
}

void UnixSocketListener::start()
{
    if (!m_socket.isOpen() || m_acceptThread.joinable())
        return;
    // Created before the thread, which polls it from its first round. Non-blocking, so that
    // neither wake() nor the draining read can hang.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        m_report(std::string("cannot start listener: ") + std::strerror(errno));
        return;
    }
    // Reset so that a listener that was stopped can start again once it has a new socket.
    m_stopping = false;
    m_acceptThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "socket-accept");
        runCatching([this] { acceptLoop(); }, m_report, "Accepting on " + m_path);
    });
}

void UnixSocketListener::wake() const
{
    const std::uint64_t one = 1;
    // The result can be ignored: the write would block only with the counter near its maximum, and
    // then the descriptor is readable anyway.
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof(one));
}

void UnixSocketListener::acceptLoop()
{
    while (!m_stopping) {
        pollfd waiting[2] = {{m_socket.fd(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Sleeps until a peer connects, a connection ends or stop() is called: nothing else is due.
        const int ready = ::poll(waiting, 2, -1);
        // Wake-ups are handled before new peers. One read resets the counter however many threads
        // wrote to it, which loses nothing because reapFinished() collects all that have ended.
        // `continue` leads back to the m_stopping test; a waiting peer is still reported by the
        // next poll().
        if (ready > 0 && (waiting[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto drained = ::read(m_wakeFd, &count, sizeof(count));
            reapFinished();
            continue;
        }
        // With no time limit this means an error, such as a signal interrupting the wait.
        if (ready <= 0)
            continue;
        const int fd = ::accept4(m_socket.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            const int acceptError = errno;
            if (isOutOfResources(acceptError))
                backOff(acceptError);
            continue;
        }
        m_reportedOutOfResources = false;
        UnixSocket accepted(fd);
        const auto peer = accepted.peerUserId();
        // A peer whose user cannot be told is refused like a foreign one; `accepted` closes as it
        // goes out of scope.
        if (!peer || *peer != ::geteuid()) {
            m_report("Refused a connection on " + m_path + " from user " +
                     (peer ? std::to_string(*peer) : std::string("unknown")));
            continue;
        }
        auto connection = std::make_shared<Connection>(std::move(accepted));
        std::lock_guard lock(m_mutex);
        // When stop() is already under way no handler is started, and leaving the loop closes the
        // connection. If stop() comes just after this test, it still finds the connection in the
        // list, since it joins this thread first.
        if (m_stopping)
            break;
        // Ended connections still awaiting their join do not count: with 64 in the list and one
        // finished, 63 are open and a new one is admitted.
        const auto open = std::count_if(m_connections.begin(), m_connections.end(),
                                        [](const auto& served) { return !served->finished; });
        if (open >= kMaxConnections) {
            // Closing at once tells the peer right away; waiting in the backlog could last forever.
            if (!m_reportedFull)
                m_report("Refused connections on " + m_path + ": " + std::to_string(kMaxConnections) +
                         " are open");
            m_reportedFull = true;
            continue;
        }
        m_reportedFull = false;
        try {
            connection->thread = std::thread([this, raw = connection.get()] {
                // A handler that throws ends its own connection, never the process.
                runCatching([&] { m_handler(raw->socket); }, m_report, "A connection on " + m_path);
                // Tell the peer at once that we are done; the descriptor itself is closed when reaped.
                raw->socket.shutdownBoth();
                // Must come before wake(): a reaper woken earlier could find the flag unset, skip
                // this connection and go back to sleep with the thread unjoined.
                raw->finished = true;
                // The accepting thread joins this one; the descriptor stays open until stop() has
                // joined every connection.
                wake();
            });
        } catch (const std::system_error& error) {
            // No thread was started, so dropping `connection` merely closes the socket, and
            // accepting goes on.
            m_report("Refused a connection on " + m_path + ": " + error.what());
            continue;
        }
        m_connections.push_back(std::move(connection));
    }
}

void UnixSocketListener::backOff(int acceptError)
{
    // The pending connection stays pending, so polling again at once would spin: wait a while (or
    // until stopped) for descriptors to be freed, and say so once rather than on every attempt.
    if (!m_reportedOutOfResources)
        m_report("Cannot accept connections on " + m_path + ": " + std::strerror(acceptError) + "; retrying");
    m_reportedOutOfResources = true;
    // Waits on the wake descriptor without draining it, so acceptLoop() still sees the wake-up and
    // reaps or stops.
    pollfd waiting{m_wakeFd, POLLIN, 0};
    ::poll(&waiting, 1, static_cast<int>(kAcceptBackOff.count()));
}

void UnixSocketListener::reapFinished()
{
    // Finished connections are moved out under the lock and joined after it is released. The joins
    // are short, as each thread has only its wake() left; the sockets close when this list is
    // destroyed.
    std::list<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->finished) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : finished)
        connection->thread.join();
}

// Can be called again, as the destructor does: each step checks whether there is anything left to
// do. It must not be called from a handler, whose thread would then be asked to join itself.
void UnixSocketListener::stop()
{
    if (m_acceptThread.joinable()) {
        m_stopping = true;
        wake();
        m_acceptThread.join();
    }
    std::list<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    // All sockets are shut down before the first join, so the handlers wind down side by side
    // instead of one after another.
    for (auto& connection : connections)
        connection->socket.shutdownBoth();
    for (auto& connection : connections)
        connection->thread.join();
    // Closed only after every join, because connection threads write to it as their last act;
    // earlier, the number could already belong to another descriptor.
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
    if (m_socket.isOpen()) {
        m_socket.close();
        if (m_ownsPath)
            ::unlink(m_path.c_str());
    }
}

} // namespace calmora::platform
