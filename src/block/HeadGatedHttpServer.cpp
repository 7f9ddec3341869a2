#include "block/HeadGatedHttpServer.h"

#include "platform/Utf8Text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace calmora {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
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
constexpr std::string_view kMethodNotAllowed =
    "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kBodyRefused =
    "HTTP/1.1 413 Content Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kNotMade =
    "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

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

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The lines of a request head after its request line, each with its line end.
std::vector<std::string_view> fieldLines(std::string_view head)
{
    std::vector<std::string_view> lines;
    for (auto end = head.find('\n'); end != std::string_view::npos && end + 1 < head.size();) {
        const auto start = end + 1;
        end = head.find('\n', start);
        lines.push_back(head.substr(start, end == std::string_view::npos ? end : end - start + 1));
    }
    return lines;
}

// The name of the header field on `line`, in lower case; empty when the line holds none.
std::string fieldNameOf(std::string_view line)
{
    const auto colon = line.find(':');
    return colon == std::string_view::npos ? std::string()
                                           : platform::asciiLower(trimmed(line.substr(0, colon)));
}

std::string_view fieldValueOf(std::string_view line)
{
    return trimmed(line.substr(line.find(':') + 1));
}

// The answer that refuses a whole request head at the gate, if it is refused: only GET and HEAD are
// served, and never with a body, so no request ever waits for more than its head.
std::optional<std::string_view> refusalOf(std::string_view head)
{
    const auto requestLine = head.substr(0, head.find('\n'));
    const auto method = requestLine.substr(0, requestLine.find(' '));
    if (method != "GET" && method != "HEAD")
        return kMethodNotAllowed;
    for (const auto line : fieldLines(head)) {
        const auto name = fieldNameOf(line);
        if (name == "transfer-encoding" || (name == "content-length" && fieldValueOf(line) != "0"))
            return kBodyRefused;
    }
    return std::nullopt;
}

// `head` without the fields the server never honours, so that the library never acts on them. The files
// served are small and go out whole and as they are. Range: a reply of many parts, each of which may be
// the whole file again, would cost the server far more than the request cost its client. Accept-Encoding:
// the library compresses text at its slowest setting, seconds of a worker for a file of a few megabytes,
// and its compressor ends the process when memory runs out; over loopback compression saves nothing.
std::string withoutIgnoredFields(std::string_view head)
{
    const auto requestLineEnd = head.find('\n');
    std::string kept(
        head.substr(0, requestLineEnd == std::string_view::npos ? requestLineEnd : requestLineEnd + 1));
    for (const auto line : fieldLines(head)) {
        const auto name = fieldNameOf(line);
        if (name != "range" && name != "accept-encoding")
            kept += line;
    }
    return kept;
}

using Room = platform::ByteBudget::Reservation;
// Makes `room` hold `bytes` more of the replies' budget, where need be by cutting off replies still being
// sent; false when it cannot.
using GrowRoom = std::function<bool(Room& room, std::size_t bytes)>;

// Room held for a reply's head along with the room for its body, so that a reply takes one turn at the
// budget: the library's heads take a few hundred bytes.
constexpr std::size_t kReplyHeadRoom = 1024;

// A whole request head as the library reads it, and the reply it writes, kept in memory: the worker
// that runs the library never waits on the client. The reply may grow to `maxReply` bytes; a larger
// one is given up whole. Room in the budget is held for every byte the reply's buffer takes, and for
// the body the route makes before the library copies it into the reply; a reply for which there is no
// room is given up too.
class BufferedExchange final : public httplib::Stream {
public:
    BufferedExchange(int fd, std::string head, std::size_t maxReply, Room room, GrowRoom growRoom)
        : m_fd(fd), m_head(std::move(head)), m_maxReply(maxReply), m_room(std::move(room)),
          m_growRoom(std::move(growRoom))
    {
    }

    bool is_readable() const override { return m_offset < m_head.size(); }
    bool is_writable() const override { return !m_refusal; }
    ssize_t read(char* pointer, size_t size) override
    {
        const auto count = std::min(size, m_head.size() - m_offset);
        std::copy_n(m_head.data() + m_offset, count, pointer);
        m_offset += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* pointer, size_t size) override
    {
        if (m_refusal)
            return -1;
        if (size > m_maxReply - m_reply.size()) {
            giveUp(kNotMade);
            return -1;
        }
        const auto needed = m_reply.size() + size;
        if (!holdRoomFor(m_bodyBytes + needed)) {
            giveUp(kBusy);
            return -1;
        }
        m_reply.reserve(needed);
        m_reply.append(pointer, size);
        return static_cast<ssize_t>(size);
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

    // The route is about to make a body of `bytes`: room for it and for the reply that copies it, before
    // the route makes a byte of it.
    bool expectBody(std::size_t bytes)
    {
        if (m_refusal)
            return false;
        if (bytes > m_maxReply) {
            giveUp(kNotMade);
            return false;
        }
        if (!holdRoomFor(m_room.bytes() + 2 * bytes + kReplyHeadRoom)) {
            giveUp(kBusy);
            return false;
        }
        m_bodyBytes += bytes;
        return true;
    }

    // The reply written, with room for just its buffer (the route's body is gone with the library's
    // response); else the refusal that answers the request.
    std::variant<std::string_view, std::pair<std::string, Room>> takeReply()
    {
        if (m_refusal)
            return *m_refusal;
        m_bodyBytes = 0;
        if (!holdRoomFor(m_reply.capacity()))
            return kBusy;
        m_room.shrinkTo(m_reply.capacity());
        return std::pair(std::move(m_reply), std::move(m_room));
    }

private:
    // Room for `bytes` in all.
    bool holdRoomFor(std::size_t bytes)
    {
        return bytes <= m_room.bytes() || m_growRoom(m_room, bytes - m_room.bytes());
    }

    void giveUp(std::string_view refusal)
    {
        m_refusal = refusal;
        m_reply = std::string();
    }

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
    std::string m_head;
    std::size_t m_offset = 0;
    std::size_t m_maxReply;
    std::string m_reply;
    // The body the route made, held apart from the reply until the library has copied it.
    std::size_t m_bodyBytes = 0;
    Room m_room;
    GrowRoom m_growRoom;
    std::optional<std::string_view> m_refusal;
};

// The exchange the worker on this thread is making a reply for, while it makes one: what a route's
// handler asks roomForBody() of. Each thread sees only its own.
thread_local BufferedExchange* exchangeBeingMade = nullptr;

// Marks `exchange` as the one being made on this thread for as long as it lives.
class MakingReply {
public:
    explicit MakingReply(BufferedExchange& exchange) { exchangeBeingMade = &exchange; }
    ~MakingReply() { exchangeBeingMade = nullptr; }
    MakingReply(const MakingReply&) = delete;
    MakingReply& operator=(const MakingReply&) = delete;
};

// Runs each connection's first step on the accepting thread itself: handing it to the gate.
class OnTheAcceptingThread final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {}
};

} // namespace

// The thread that holds the connections. It sleeps until one has something to read or room to
// write, or the first deadline comes; with none held, until one is admitted.
class HeadGatedHttpServer::Gate {
public:
    // Takes a whole request head and the time by which its connection must be done with; a worker
    // answers it with send(), or gives the connection back unanswered with giveBack().
    using Ready = std::function<void(int fd, std::string head, Clock::time_point deadline)>;

    Gate(Ready ready, std::size_t cap)
        : m_ready(std::move(ready)), m_cap(cap), m_epoll(::epoll_create1(EPOLL_CLOEXEC)),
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
        stop();
        for (const auto& [fd, connection] : m_connections)
            closeConnection(fd);
        ::close(m_wake);
        ::close(m_epoll);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // Ends the thread; connections admitted or answered from now on are closed at once.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        if (m_thread.joinable())
            m_thread.join();
    }

    void admit(int fd)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return closeConnection(fd);
        if (m_connections.size() >= m_cap)
            makeRoom();
        if (m_connections.size() >= m_cap)
            return refuse(fd, kBusy);
        const auto order = m_admitted++;
        try {
            Connection& connection = m_connections[fd];
            connection.accepted = Clock::now();
            connection.order = order;
            track(m_heads, order, fd, connection.accepted + kHeadDeadline);
        } catch (...) {
            // Memory ran out for this connection: it goes, the accepting goes on.
            return drop(fd, std::nullopt);
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
            drop(fd, std::nullopt);
    }

    // Room in the replies' budget that holds nothing yet.
    Room emptyRoom() { return m_budget.emptyReservation(); }
    std::size_t bytesHeld() const { return m_budget.inUse(); }

    // Makes `room` hold `bytes` more: where the budget is short, the replies still being sent are cut
    // off, oldest first, as far as that makes room; none is cut when cutting them all would not.
    bool growRoom(Room& room, std::size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        std::size_t beingSent = 0;
        for (const auto& [order, fd] : m_replies)
            beingSent += m_connections.at(fd).room->bytes();
        if (bytes > m_budget.limit() - m_budget.inUse() + beingSent)
            return false;
        while (!room.grow(bytes)) {
            if (m_replies.empty())
                return false;
            drop(m_replies.begin()->second, std::nullopt);
        }
        return true;
    }

    // A worker's reply to the request of `fd`, with the room it takes: sent as far as the client takes
    // it now, the rest as it makes room, until the connection's deadline. One finished after that
    // deadline is not sent at all: the exchange was to be over by then.
    void send(int fd, std::string reply, Room room)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_connections.find(fd);
        if (found == m_connections.end())
            return closeConnection(fd);
        Connection& connection = found->second;
        if (m_stopping || isOverdue(connection))
            return drop(fd, std::nullopt);
        connection.reply = std::move(reply);
        connection.room = std::move(room);
        connection.stage = Stage::reply;
        if (!sendRest(fd, connection))
            return;
        track(m_replies, connection.order, fd, connection.accepted + kConnectionDeadline);
        epoll_event event{};
        event.events = EPOLLOUT;
        event.data.fd = fd;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
            drop(fd, std::nullopt);
    }

    // A worker gives up the request of `fd`: the connection is closed, with `answer` where one is due
    // (none past the connection's deadline, as for a reply). Nothing is allocated, so this holds when
    // memory has run out.
    void giveBack(int fd, std::optional<std::string_view> answer)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_connections.find(fd);
        const bool answerDue = !m_stopping && found != m_connections.end() && !isOverdue(found->second);
        drop(fd, answerDue ? answer : std::nullopt);
    }

private:
    enum class Stage { head, inWorkers, reply };
    struct Connection {
        Stage stage = Stage::head;
        std::string received;
        std::string reply;
        // The room the reply takes in the budget, given back with it.
        std::optional<Room> room;
        std::size_t sent = 0;
        Clock::time_point accepted;
        std::uint64_t order = 0;
    };
    using ByAge = std::map<std::uint64_t, int>;

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    static Clock::time_point deadlineOf(const Connection& connection)
    {
        return connection.accepted + (connection.stage == Stage::head ? kHeadDeadline : kConnectionDeadline);
    }
    Clock::time_point deadlineOf(int fd) const { return deadlineOf(m_connections.at(fd)); }
    static bool isOverdue(const Connection& connection) { return deadlineOf(connection) <= Clock::now(); }

    // The first deadline of the connections the thread watches; within each stage, the oldest
    // connection's comes first.
    std::optional<Clock::time_point> nextDeadline() const
    {
        std::optional<Clock::time_point> next;
        for (const ByAge* stage : {&m_heads, &m_replies}) {
            if (!stage->empty())
                next = std::min(next.value_or(Clock::time_point::max()), deadlineOf(stage->begin()->second));
        }
        return next;
    }

    // Adds `fd` to `stage`, and has the thread wake for its deadline when it sleeps past it.
    void track(ByAge& stage, std::uint64_t order, int fd, Clock::time_point deadline)
    {
        const auto next = nextDeadline();
        stage.emplace(order, fd);
        if (!next || deadline < *next)
            wake();
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "head-gate");
        epoll_event events[64];
        for (;;) {
            // Without connections to watch, nothing wakes this thread but a new one.
            int timeout = -1;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                if (const auto next = nextDeadline())
                    timeout = millisecondsUntil(*next);
            }
            const int count = ::epoll_wait(m_epoll, events, static_cast<int>(std::size(events)), timeout);
            std::lock_guard lock(m_mutex);
            for (int index = 0; index < count; ++index) {
                if (events[index].data.fd == m_wake) {
                    std::uint64_t wakes = 0;
                    [[maybe_unused]] const auto read = ::read(m_wake, &wakes, sizeof wakes);
                    continue;
                }
                attend(events[index].data.fd);
            }
            cutOverdue();
        }
    }

    // Reads or writes what `fd` is ready for. Memory that runs out on the way (reading the head,
    // looking at it, passing it on) runs out for this connection only: it is closed, unanswered, as
    // an answer might need memory too.
    void attend(int fd)
    {
        const auto found = m_connections.find(fd);
        if (found == m_connections.end())
            return;
        try {
            if (found->second.stage == Stage::head)
                readFrom(fd, found->second);
            else if (found->second.stage == Stage::reply)
                sendRest(fd, found->second);
        } catch (...) {
            drop(fd, std::nullopt);
        }
    }

    void cutOverdue()
    {
        const auto now = Clock::now();
        while (!m_heads.empty() && deadlineOf(m_heads.begin()->second) <= now)
            drop(m_heads.begin()->second, kTimedOut);
        while (!m_replies.empty() && deadlineOf(m_replies.begin()->second) <= now)
            drop(m_replies.begin()->second, std::nullopt);
    }

    // Room for one more connection: first every head that has arrived goes on to the workers (a
    // client whose request is in must not lose its place), then the connection that has waited
    // longest for its head makes way, else the oldest reply still being sent.
    void makeRoom()
    {
        epoll_event events[64];
        for (std::size_t round = 0; round <= m_cap / std::size(events); ++round) {
            const int count = ::epoll_wait(m_epoll, events, static_cast<int>(std::size(events)), 0);
            for (int index = 0; index < count; ++index) {
                if (events[index].data.fd != m_wake)
                    attend(events[index].data.fd);
            }
            if (count < static_cast<int>(std::size(events)))
                break;
        }
        if (m_connections.size() < m_cap)
            return;
        if (!m_heads.empty())
            drop(m_heads.begin()->second, kBusy);
        else if (!m_replies.empty())
            drop(m_replies.begin()->second, std::nullopt);
    }

    // Stops holding `fd` and closes it, with `answer` where one is due. For a connection in the workers'
    // hands only when they give it back.
    void drop(int fd, std::optional<std::string_view> answer)
    {
        const auto found = m_connections.find(fd);
        if (found != m_connections.end()) {
            (found->second.stage == Stage::head ? m_heads : m_replies).erase(found->second.order);
            m_connections.erase(found);
        }
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        if (answer)
            refuse(fd, *answer);
        else
            closeConnection(fd);
    }

    // Sends what the client takes of the reply; closes the connection once all is out or it fails.
    // Returns whether the connection is still held, with more to send.
    bool sendRest(int fd, Connection& connection)
    {
        while (connection.sent < connection.reply.size()) {
            const auto count = ::send(fd, connection.reply.data() + connection.sent,
                                      connection.reply.size() - connection.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (count <= 0)
                break;
            connection.sent += static_cast<std::size_t>(count);
        }
        drop(fd, std::nullopt);
        return false;
    }

    // Takes what arrived on `fd`; passes its request on once the head is whole and may be served.
    void readFrom(int fd, Connection& connection)
    {
        auto& received = connection.received;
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
                if (const auto refusal = refusalOf(head))
                    return drop(fd, *refusal);
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
                m_heads.erase(connection.order);
                connection.stage = Stage::inWorkers;
                received.resize(*end);
                m_ready(fd, std::exchange(received, {}), connection.accepted + kConnectionDeadline);
                return;
            }
        }
    }

    Ready m_ready;
    const std::size_t m_cap;
    const int m_epoll;
    const int m_wake;
    std::mutex m_mutex;
    bool m_stopping = false;
    // Given back by every connection as it goes, so it outlasts them.
    platform::ByteBudget m_budget{kReplyBudgetBytes};
    // Every connection held, whatever its stage; those in the workers' hands are theirs to give back.
    std::map<int, Connection> m_connections;
    // The connections waiting for their heads and those whose replies are being sent, each in the
    // order they came, by the number each was given.
    ByAge m_heads;
    ByAge m_replies;
    std::uint64_t m_admitted = 0;
    std::thread m_thread;
};

std::size_t HeadGatedHttpServer::connectionCap()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxConnections;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 1, kMaxConnections);
}

HeadGatedHttpServer::HeadGatedHttpServer() : m_workers(std::make_unique<httplib::ThreadPool>(kWorkerCount))
{
    new_task_queue = [] {
        return new OnTheAcceptingThread;
    };
    // Ranges are not served (see withoutIgnoredFields); saying so spares clients asking for them.
    set_default_headers({{"Accept-Ranges", "none"}});
    m_gate = std::make_unique<Gate>(
        [this](int fd, std::string head, Clock::time_point deadline) {
            m_workers->enqueue([this, fd, head = std::move(head), deadline] { answer(fd, head, deadline); });
        },
        connectionCap());
}

HeadGatedHttpServer::~HeadGatedHttpServer()
{
    stopGate();
}

void HeadGatedHttpServer::stopGate()
{
    // The requests in the workers' hands are answered (their replies go nowhere) before the gate,
    // which they give their connections back to, goes.
    if (m_gate)
        m_gate->stop();
    if (m_workers) {
        m_workers->shutdown();
        m_workers.reset();
    }
    m_gate.reset();
}

bool HeadGatedHttpServer::process_and_close_socket(socket_t sock)
{
    if (m_gate)
        m_gate->admit(sock);
    else
        closeConnection(sock);
    return true;
}

void HeadGatedHttpServer::answer(int fd, std::string_view head,
                                 std::chrono::steady_clock::time_point deadline)
{
    // The exchange was to be over by now: a reply made now would be for no one.
    if (Clock::now() >= deadline)
        return m_gate->giveBack(fd, std::nullopt);
    std::variant<std::string_view, Reply> made = kNotMade;
    try {
        made = reply(fd, head);
    } catch (...) {
        // Whatever failed (memory, most likely) failed for this one reply; the server serves on.
    }
    if (const auto* refusal = std::get_if<std::string_view>(&made))
        return m_gate->giveBack(fd, *refusal);
    try {
        auto& [bytes, room] = std::get<Reply>(made);
        m_gate->send(fd, std::move(bytes), std::move(room));
    } catch (...) {
        // Keeping the reply for sending failed; part of it may be out already, so nothing more is said.
        m_gate->giveBack(fd, std::nullopt);
    }
}

std::variant<std::string_view, HeadGatedHttpServer::Reply> HeadGatedHttpServer::reply(int fd,
                                                                                      std::string_view head)
{
    BufferedExchange exchange(
        fd, withoutIgnoredFields(head), m_maxReplyBytes, m_gate->emptyRoom(),
        [gate = m_gate.get()](Room& room, std::size_t bytes) { return gate->growRoom(room, bytes); });
    {
        const MakingReply making(exchange);
        bool closed = false;
        process_request(exchange, true, closed, nullptr);
    }
    auto taken = exchange.takeReply();
    if (const auto* refusal = std::get_if<std::string_view>(&taken))
        return *refusal;
    auto& [bytes, room] = std::get<1>(taken);
    return Reply{std::move(bytes), std::move(room)};
}

bool HeadGatedHttpServer::roomForBody(std::size_t bytes)
{
    return !exchangeBeingMade || exchangeBeingMade->expectBody(bytes);
}

std::size_t HeadGatedHttpServer::replyBytesHeld() const
{
    return m_gate ? m_gate->bytesHeld() : 0;
}

} // namespace calmora
