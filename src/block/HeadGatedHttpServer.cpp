#include "block/HeadGatedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace calmora {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Each wait for a reply's next bytes to leave.
constexpr milliseconds kWriteWait{3000};

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

bool waitFor(int fd, short events, int timeout)
{
    pollfd waiting{fd, events, 0};
    int ready;
    do
        ready = ::poll(&waiting, 1, timeout);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void closeConnection(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Best effort: the connection is closed right after, whether or not the answer went out.
void refuse(int fd, std::string_view answer)
{
    [[maybe_unused]] const auto sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    closeConnection(fd);
}

constexpr std::string_view kTimedOut =
    "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kBusy =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

// The end of the request head in `received` (the position after its empty line), if it is there.
std::optional<std::size_t> headEnd(std::string_view received)
{
    for (std::size_t newline = received.find('\n'); newline != std::string_view::npos;
         newline = received.find('\n', newline + 1)) {
        const auto rest = received.substr(newline + 1);
        if (rest.starts_with("\n"))
            return newline + 2;
        if (rest.starts_with("\r\n"))
            return newline + 3;
    }
    return std::nullopt;
}

// The accepted connection as the library reads and writes it: first the bytes the gate already
// took, then the socket; reading ends at the head's deadline, a reply at its own.
class GatedStream final : public httplib::Stream {
public:
    GatedStream(int fd, std::string received, Clock::time_point readDeadline)
        : m_fd(fd), m_received(std::move(received)), m_readDeadline(readDeadline),
          m_writeDeadline(Clock::now() + HeadGatedHttpServer::kReplyDeadline)
    {
    }

    bool is_readable() const override
    {
        return m_offset < m_received.size() || waitFor(m_fd, POLLIN, millisecondsUntil(m_readDeadline));
    }
    bool is_writable() const override
    {
        return waitFor(
            m_fd, POLLOUT,
            std::min<int>(static_cast<int>(kWriteWait.count()), millisecondsUntil(m_writeDeadline)));
    }
    ssize_t read(char* pointer, size_t size) override
    {
        if (m_offset < m_received.size()) {
            const auto count = std::min(size, m_received.size() - m_offset);
            std::copy_n(m_received.data() + m_offset, count, pointer);
            m_offset += count;
            return static_cast<ssize_t>(count);
        }
        if (!waitFor(m_fd, POLLIN, millisecondsUntil(m_readDeadline)))
            return -1;
        ssize_t count;
        do
            count = ::recv(m_fd, pointer, size, MSG_DONTWAIT);
        while (count < 0 && errno == EINTR);
        return count;
    }
    ssize_t write(const char* pointer, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t count;
        do
            count = ::send(m_fd, pointer, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (count < 0 && errno == EINTR);
        return count;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    void address(int (*query)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (query(m_fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (storage.ss_family == AF_INET) {
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(&storage);
            ::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
            port = ntohs(ipv4->sin_port);
        } else if (storage.ss_family == AF_INET6) {
            const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(&storage);
            ::inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
            port = ntohs(ipv6->sin6_port);
        }
        ip = text;
    }

    int m_fd;
    std::string m_received;
    std::size_t m_offset = 0;
    Clock::time_point m_readDeadline;
    Clock::time_point m_writeDeadline;
};

// Runs each connection's first step on the accepting thread itself: handing it to the gate.
class OnTheAcceptingThread final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {}
};

} // namespace

// The thread that waits for request heads. It sleeps until a connection has something to read or
// the oldest waiting one reaches its deadline; with none waiting, until one is admitted.
class HeadGatedHttpServer::Gate {
public:
    using Ready = std::function<void(int fd, std::string received, Clock::time_point deadline)>;

    explicit Gate(Ready ready)
        : m_ready(std::move(ready)), m_epoll(::epoll_create1(EPOLL_CLOEXEC)),
          m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_wake;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
        m_thread = std::thread([this] { run(); });
    }

    ~Gate()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
        for (const auto& [fd, waiting] : m_waiting)
            closeConnection(fd);
        ::close(m_wake);
        ::close(m_epoll);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void admit(int fd)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return closeConnection(fd);
        // A client that sends its request at once must always get in: room is made by dropping the
        // connection that has waited longest, the likeliest to send nothing.
        if (m_waiting.size() >= kMaxWaiting)
            drop(m_byAge.begin()->second, kBusy);
        // The reader sleeps until the oldest deadline, which a later connection never comes before;
        // only with none waiting does it sleep without one and need to hear of this connection.
        const bool readerSleepsForever = m_waiting.empty();
        const auto order = m_admitted++;
        m_waiting.emplace(fd, Waiting{{}, Clock::now() + kHeadDeadline, order});
        m_byAge.emplace(order, fd);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
            return drop(fd, std::nullopt);
        if (readerSleepsForever)
            wake();
    }

private:
    struct Waiting {
        std::string received;
        Clock::time_point deadline;
        std::uint64_t order;
    };

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "head-gate");
        epoll_event events[64];
        for (;;) {
            // Without connections waiting, nothing wakes this thread but a new one.
            int timeout = -1;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                if (!m_byAge.empty())
                    timeout = millisecondsUntil(m_waiting.at(m_byAge.begin()->second).deadline);
            }
            const int count = ::epoll_wait(m_epoll, events, static_cast<int>(std::size(events)), timeout);
            std::lock_guard lock(m_mutex);
            for (int index = 0; index < count; ++index) {
                if (events[index].data.fd == m_wake) {
                    std::uint64_t wakes = 0;
                    [[maybe_unused]] const auto read = ::read(m_wake, &wakes, sizeof wakes);
                    continue;
                }
                readFrom(events[index].data.fd);
            }
            const auto now = Clock::now();
            while (!m_byAge.empty()) {
                const int oldest = m_byAge.begin()->second;
                if (m_waiting.at(oldest).deadline > now)
                    break;
                drop(oldest, kTimedOut);
            }
        }
    }

    // Stops waiting for `fd` and closes it, with `answer` where one is due.
    void drop(int fd, std::optional<std::string_view> answer)
    {
        const auto found = m_waiting.find(fd);
        if (found != m_waiting.end()) {
            m_byAge.erase(found->second.order);
            m_waiting.erase(found);
        }
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        if (answer)
            refuse(fd, *answer);
        else
            closeConnection(fd);
    }

    // Takes what arrived on `fd`; passes its request on once the head is whole.
    void readFrom(int fd)
    {
        const auto found = m_waiting.find(fd);
        if (found == m_waiting.end())
            return;
        auto& received = found->second.received;
        for (;;) {
            char buffer[4096];
            const auto count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (count <= 0)
                return drop(fd, std::nullopt);
            received.append(buffer, static_cast<std::size_t>(count));
            const auto end = headEnd(received);
            const auto head = std::string_view(received).substr(0, end.value_or(received.size()));
            if (head.size() > kMaxHeadBytes ||
                static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')) > kMaxHeadLines)
                return drop(fd, kTooLarge);
            if (end) {
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
                auto whole = std::move(received);
                const auto deadline = found->second.deadline;
                m_byAge.erase(found->second.order);
                m_waiting.erase(found);
                m_ready(fd, std::move(whole), deadline);
                return;
            }
        }
    }

    Ready m_ready;
    const int m_epoll;
    const int m_wake;
    std::mutex m_mutex;
    bool m_stopping = false;
    std::map<int, Waiting> m_waiting;
    // The waiting connections in the order they came, by the number each was given; the first is the
    // oldest, whose deadline comes first.
    std::map<std::uint64_t, int> m_byAge;
    std::uint64_t m_admitted = 0;
    std::thread m_thread;
};

HeadGatedHttpServer::HeadGatedHttpServer() : m_workers(std::make_unique<httplib::ThreadPool>(kWorkerCount))
{
    new_task_queue = [] {
        return new OnTheAcceptingThread;
    };
    m_gate = std::make_unique<Gate>([this](int fd, std::string received, Clock::time_point deadline) {
        m_workers->enqueue([this, fd, received = std::move(received), deadline]() mutable {
            serve(fd, std::move(received), deadline);
        });
    });
}

HeadGatedHttpServer::~HeadGatedHttpServer()
{
    stopGate();
}

void HeadGatedHttpServer::stopGate()
{
    m_gate.reset();
    if (m_workers) {
        m_workers->shutdown();
        m_workers.reset();
    }
}

bool HeadGatedHttpServer::process_and_close_socket(socket_t sock)
{
    if (m_gate)
        m_gate->admit(sock);
    else
        closeConnection(sock);
    return true;
}

void HeadGatedHttpServer::serve(int fd, std::string received, Clock::time_point headDeadline)
{
    GatedStream stream(fd, std::move(received), headDeadline);
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    closeConnection(fd);
}

} // namespace calmora
