#pragma once

// Real sockets, a running proxy and captured log lines for the tunnelling proxy's tests.

#include "block/httpproxy/ByteRelay.h"
#include "block/httpproxy/ConnectHandler.h"
#include "block/httpproxy/ProxyHttpServer.h"
#include "support/Eventually.h"
#include "support/LoopbackPort.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace calmora::test {

using namespace std::chrono_literals;

// Every line logged through the proxy's loggers while the object lives.
class LogCapture {
public:
    LogCapture() : m_sink(std::make_shared<Sink>())
    {
        for (const char* label : {ProxyHttpServer::loggerLabel, ConnectHandler::loggerLabel}) {
            spdlog::drop(label);
            auto logger = std::make_shared<spdlog::logger>(label, m_sink);
            logger->set_level(spdlog::level::debug);
            spdlog::register_logger(logger);
        }
    }
    ~LogCapture()
    {
        spdlog::drop(ProxyHttpServer::loggerLabel);
        spdlog::drop(ConnectHandler::loggerLabel);
    }

    // Whether some line of `level` holds `text`.
    bool contains(spdlog::level::level_enum level, const std::string& text) const
    {
        return m_sink->contains(level, text);
    }
    bool waitFor(spdlog::level::level_enum level, const std::string& text) const
    {
        return eventually([&] { return contains(level, text); });
    }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        bool contains(spdlog::level::level_enum level, const std::string& text)
        {
            std::lock_guard lock(mutex_); // the base sink's own lock
            return std::any_of(m_lines.begin(), m_lines.end(), [&](const auto& line) {
                return line.first == level && line.second.find(text) != std::string::npos;
            });
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override
        {
            m_lines.emplace_back(message.level, std::string(message.payload.data(), message.payload.size()));
        }
        void flush_() override {}

    private:
        std::vector<std::pair<spdlog::level::level_enum, std::string>> m_lines;
    };
    std::shared_ptr<Sink> m_sink;
};

// The most bytes the kernel lets the receive and the send buffer of a TCP connection grow to on its
// own on this machine (its settings, only read): what a path of connections holds is reckoned from
// them, for they differ widely between machines.
struct SocketBufferLimits {
    std::size_t receive;
    std::size_t send;
};
inline SocketBufferLimits socketBufferLimits()
{
    const auto most = [](const char* setting) {
        std::ifstream file(setting);
        std::size_t least = 0;
        std::size_t usual = 0;
        std::size_t largest = 0;
        if (!(file >> least >> usual >> largest))
            throw std::runtime_error(std::string("cannot read ") + setting);
        return largest;
    };
    return {most("/proc/sys/net/ipv4/tcp_rmem"), most("/proc/sys/net/ipv4/tcp_wmem")};
}

// What a relayed path holds while its reader reads nothing: the test's two ends' buffers (held to
// `testEndBuffer` each way, which the kernel doubles), the relaying side's receive and send buffers (as
// large as this machine lets them grow) and one relay. A relay's pipe holds a piece per page it has room
// for, and a piece spliced from a socket is as large as the sender's page fragment (up to 32 KiB) when the
// machine has such pages to spare, not one page.
inline std::size_t relayedPathHolds(std::size_t testEndBuffer)
{
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kLargestFragment = 32 << 10;
    const auto limits = socketBufferLimits();
    return 2 * 2 * testEndBuffer + limits.receive + limits.send +
           std::max(ByteRelay::largePipeSize / kPage * kLargestFragment, ByteRelay::bufferSize);
}

// A blocking TCP client or accepted connection on 127.0.0.1 whose reads give up after a timeout (by
// default the common wait: a read that is answered ends at once).
class TestSocket {
public:
    explicit TestSocket(int fd = -1) : m_fd(fd) { setTimeout(waitBound(60s)); }
    TestSocket(TestSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    TestSocket& operator=(TestSocket&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~TestSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    static TestSocket connectTo(int port)
    {
        TestSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
        const auto address = loopback(port);
        if (::connect(socket.m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
        return socket;
    }

    void setTimeout(std::chrono::milliseconds timeout)
    {
        if (m_fd < 0)
            return;
        timeval value{static_cast<time_t>(timeout.count() / 1000),
                      static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    }

    bool send(const std::string& data)
    {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const auto n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until `size` bytes arrived, the peer ended its output or the timeout passed.
    std::string receive(std::size_t size)
    {
        std::string data;
        char buffer[65536];
        while (data.size() < size) {
            const auto n = ::recv(m_fd, buffer, std::min(sizeof buffer, size - data.size()), 0);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        return data;
    }

    // Reads until the peer ends its output (or the timeout passes; then `endSeen` is false).
    std::string receiveAll(bool* endSeen = nullptr)
    {
        std::string data;
        char buffer[65536];
        for (;;) {
            const auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                data.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (endSeen)
                *endSeen = n == 0;
            return data;
        }
    }

    // Waits until the peer's system answered all that was sent: acknowledged it, or reset the
    // connection. False when it did neither within the bound.
    bool waitUntilSentIsAnswered() const
    {
        return eventually([&] {
            tcp_info info{};
            socklen_t length = sizeof info;
            if (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
                return true; // nothing more to learn: the send that follows tells
            return info.tcpi_unacked == 0 || info.tcpi_state == TCP_CLOSE;
        });
    }

    // Fixes both of its buffers, so that what they hold does not depend on how far the machine would
    // let them grow: each holds at most 2 * `bytes` (the kernel doubles what is asked for).
    void holdBuffersTo(int bytes)
    {
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }

    void shutdownOutput() { ::shutdown(m_fd, SHUT_WR); }
    void close()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }
    int fd() const { return m_fd; }

    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

private:
    int m_fd;
};

// A socket listening on a port of 127.0.0.1 of the system's choosing, which `port` receives.
inline TestSocket listenOnLoopback(int backlog, int& port)
{
    TestSocket listener(::socket(AF_INET, SOCK_STREAM, 0));
    const int on = 1;
    ::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    auto address = TestSocket::loopback(0);
    ::bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener.fd(), backlog);
    socklen_t length = sizeof address;
    ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// A stream whose every byte depends on its position, so a lost, doubled or reordered chunk shows.
inline std::string patterned(std::size_t size, unsigned seed)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 31 + seed + i / 4099) & 0xff);
    return data;
}

// A port on 127.0.0.1 that refuses every connection while the object lives: it is bound, so nobody else
// can take it, but not listening.
class RefusingPort {
public:
    RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        auto address = TestSocket::loopback(0);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

// The name of the threads startServing() starts, which call start() and stay in it while the server runs.
inline constexpr const char* servingThreadName = "proxy-start";

// Starts `server` serving on a free port from `thread`, which sets `returned` when start() comes back.
// Another program may take a port between finding it free and binding it, so a failed bind is retried on
// a fresh port. Gives back the port, or 0 (with `thread` joined) when the server would not start.
inline int startServing(ProxyHttpServer& server, std::thread& thread, std::atomic<bool>& returned)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = unusedLoopbackPort();
        returned = false;
        thread = std::thread([&server, &returned, port] {
            pthread_setname_np(pthread_self(), servingThreadName);
            server.start(port);
            returned = true;
        });
        eventually([&] { return server.isRunning() || returned.load(); });
        if (server.isRunning())
            return port;
        thread.join();
    }
    return 0;
}

// A target for tunnels: serves every accepted connection with `serve` on a thread of its own.
class TestTarget {
public:
    explicit TestTarget(std::function<void(TestSocket&)> serve)
        : m_serve(std::move(serve)), m_listener(listenOnLoopback(256, m_port))
    {
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~TestTarget()
    {
        ::shutdown(m_listener.fd(), SHUT_RDWR);
        m_acceptor.join();
        std::lock_guard lock(m_mutex);
        for (auto& thread : m_connections)
            thread.join();
    }

    // Echoes everything until the peer ends its output, then ends its own.
    static void echo(TestSocket& connection)
    {
        connection.setTimeout(30s);
        char buffer[65536];
        for (;;) {
            const auto n = ::recv(connection.fd(), buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            if (!connection.send(std::string(buffer, static_cast<std::size_t>(n))))
                break;
        }
        connection.shutdownOutput();
    }

    int port() const { return m_port; }
    int accepted() const { return m_accepted.load(); }

private:
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept(m_listener.fd(), nullptr, nullptr);
            if (fd < 0)
                return;
            ++m_accepted;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, fd] {
                TestSocket connection(fd);
                m_serve(connection);
            });
        }
    }

    std::function<void(TestSocket&)> m_serve;
    int m_port = 0; // before the listener, which sets it
    TestSocket m_listener;
    std::atomic<int> m_accepted{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::list<std::thread> m_connections;
};

// A proxy serving on a free port from a thread of its own, shut down and joined on destruction.
class RunningProxy {
public:
    RunningProxy() : m_port(startServing(m_server, m_thread, m_returned))
    {
        if (m_port == 0)
            throw std::runtime_error("the proxy did not start");
    }
    ~RunningProxy() { stop(); }

    void stop()
    {
        m_server.shutdown();
        if (m_thread.joinable())
            m_thread.join();
    }

    int port() const { return m_port; }
    bool hasReturned() const { return m_returned.load(); }
    ProxyHttpServer& server() { return m_server; }

    // A client connection to the proxy that already sent `request`.
    TestSocket open(const std::string& request) const
    {
        auto client = TestSocket::connectTo(m_port);
        client.send(request);
        return client;
    }

private:
    // The server and its thread come first: the port is found by starting them.
    ProxyHttpServer m_server;
    std::atomic<bool> m_returned{false};
    std::thread m_thread;
    int m_port;
};

inline std::string connectRequest(int port)
{
    return "CONNECT 127.0.0.1:" + std::to_string(port) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

} // namespace calmora::test
