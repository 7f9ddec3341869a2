#pragma once

// Real sockets, a running proxy and captured log lines for the tunnelling proxy's tests.

#include "block/httpproxy/ConnectHandler.h"
#include "block/httpproxy/ProxyHttpServer.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Waits up to `limit` for `condition`, checking it every few milliseconds.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Every line logged through the proxy's loggers while the object lives.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>())
    {
        for (const char* label : {ProxyHttpServer::loggerLabel, ConnectHandler::loggerLabel}) {
            spdlog::drop(label);
            auto logger = std::make_shared<spdlog::logger>(label, sink_);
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
        return sink_->contains(level, text);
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
            std::lock_guard lock(mutex_);
            return std::any_of(lines_.begin(), lines_.end(), [&](const auto& line) {
                return line.first == level && line.second.find(text) != std::string::npos;
            });
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override
        {
            lines_.emplace_back(message.level, std::string(message.payload.data(), message.payload.size()));
        }
        void flush_() override {}

    private:
        std::vector<std::pair<spdlog::level::level_enum, std::string>> lines_;
    };
    std::shared_ptr<Sink> sink_;
};

// A blocking TCP client or accepted connection on 127.0.0.1 whose reads give up after a timeout.
class TestSocket {
public:
    explicit TestSocket(int fd = -1) : fd_(fd) { setTimeout(5s); }
    TestSocket(TestSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TestSocket& operator=(TestSocket&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~TestSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    static TestSocket connectTo(int port)
    {
        TestSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
        const auto address = loopback(port);
        if (::connect(socket.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
        return socket;
    }

    void setTimeout(std::chrono::milliseconds timeout)
    {
        if (fd_ < 0)
            return;
        timeval value{static_cast<time_t>(timeout.count() / 1000),
                      static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    }

    bool send(const std::string& data)
    {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const auto n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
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
            const auto n = ::recv(fd_, buffer, std::min(sizeof buffer, size - data.size()), 0);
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
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                data.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (endSeen)
                *endSeen = n == 0;
            return data;
        }
    }

    void shutdownOutput() { ::shutdown(fd_, SHUT_WR); }
    void close()
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }
    int fd() const { return fd_; }

    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

private:
    int fd_;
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

// A port on 127.0.0.1 that nothing listens on right now.
inline int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    auto address = TestSocket::loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A port on 127.0.0.1 that refuses every connection while the object lives: it is bound, so nobody else
// can take it, but not listening.
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        auto address = TestSocket::loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// Starts `server` serving on a free port from `thread`, which sets `returned` when start() comes back.
// Another program may take a port between finding it free and binding it, so a failed bind is retried on
// a fresh port. Gives back the port, or 0 (with `thread` joined) when the server would not start.
inline int startServing(ProxyHttpServer& server, std::thread& thread, std::atomic<bool>& returned)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freePort();
        returned = false;
        thread = std::thread([&server, &returned, port] {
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
        : serve_(std::move(serve)), listener_(listenOnLoopback(256, port_))
    {
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~TestTarget()
    {
        ::shutdown(listener_.fd(), SHUT_RDWR);
        acceptor_.join();
        std::lock_guard lock(mutex_);
        for (auto& thread : connections_)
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

    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }

private:
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept(listener_.fd(), nullptr, nullptr);
            if (fd < 0)
                return;
            ++accepted_;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, fd] {
                TestSocket connection(fd);
                serve_(connection);
            });
        }
    }

    std::function<void(TestSocket&)> serve_;
    int port_ = 0; // before the listener, which sets it
    TestSocket listener_;
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<std::thread> connections_;
};

// A proxy serving on a free port from a thread of its own, shut down and joined on destruction.
class RunningProxy {
public:
    RunningProxy() : port_(startServing(server_, thread_, returned_))
    {
        if (port_ == 0)
            throw std::runtime_error("the proxy did not start");
    }
    ~RunningProxy() { stop(); }

    void stop()
    {
        server_.shutdown();
        if (thread_.joinable())
            thread_.join();
    }

    int port() const { return port_; }
    bool hasReturned() const { return returned_.load(); }
    ProxyHttpServer& server() { return server_; }

    // A client connection to the proxy that already sent `request`.
    TestSocket open(const std::string& request) const
    {
        auto client = TestSocket::connectTo(port_);
        client.send(request);
        return client;
    }

private:
    // The server and its thread come first: the port is found by starting them.
    ProxyHttpServer server_;
    std::atomic<bool> returned_{false};
    std::thread thread_;
    int port_;
};

inline std::string connectRequest(int port)
{
    return "CONNECT 127.0.0.1:" + std::to_string(port) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

} // namespace calmora::test
