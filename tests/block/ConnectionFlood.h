#pragma once

// Clients that hold or load a local HTTP server from another process, the person's browser meanwhile, and
// the descriptors a process holds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace calmora::test {

// Raises this process's limit of open descriptors to at least `count`, as far as the hard limit lets.
inline bool roomForDescriptors(rlim_t count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < count)
        return false;
    limit.rlim_cur = std::max(limit.rlim_cur, count);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// The descriptors process `pid` (0: this one) has open now.
inline std::size_t openDescriptors(pid_t pid = 0)
{
    std::error_code error;
    std::size_t count = 0;
    const auto folder = "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/fd";
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        ++count;
    return count;
}

// A process of its own that, until this is destroyed (and for two minutes at most), opens `perSecond`
// connections a second to 127.0.0.1:`port`, sends `request` on each and keeps it open for 15 seconds
// without reading (the oldest is closed as a new one opens), as a client that wants to hold or load the
// server would. Its descriptors are its own, so they count nowhere else; its limit is this process's.
class RequestFlood {
public:
    RequestFlood(int port, int perSecond, const std::string& request)
    {
        // Everything the process uses is made here: after fork it may only make async-signal-safe calls.
        std::vector<int> held(static_cast<std::size_t>(perSecond) * kHoldSeconds + 1, -1);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::int64_t interval = 1'000'000'000 / perSecond;
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        const std::int64_t start = nanosecondsNow();
        for (std::size_t opened = 0;; ++opened) {
            const std::int64_t due = start + static_cast<std::int64_t>(opened) * interval;
            if (due - start > std::int64_t{kLifeSeconds} * 1'000'000'000)
                ::_exit(0);
            for (std::int64_t now = nanosecondsNow(); now < due; now = nanosecondsNow()) {
                const timespec pause{0, static_cast<long>(std::min<std::int64_t>(due - now, 999'999'999))};
                ::nanosleep(&pause, nullptr);
            }
            const std::size_t slot = opened % held.size();
            if (held[slot] >= 0)
                ::close(held[slot]);
            held[slot] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (held[slot] >= 0 &&
                ::connect(held[slot], reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                ::send(held[slot], request.data(), request.size(), MSG_NOSIGNAL);
        }
    }
    ~RequestFlood()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    RequestFlood(const RequestFlood&) = delete;
    RequestFlood& operator=(const RequestFlood&) = delete;

    bool started() const { return m_pid > 0; }

private:
    static constexpr int kHoldSeconds = 15;
    static constexpr int kLifeSeconds = 120;

    static std::int64_t nanosecondsNow()
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    }

    pid_t m_pid = -1;
};

// The heads of POSTs whose bodies never come, as a client that wants to hold the server sends them.
class BodilessPostFlood final : public RequestFlood {
public:
    BodilessPostFlood(int port, int perSecond)
        : RequestFlood(port, perSecond,
                       "POST /html/blocked.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Content-Type: text/plain\r\nContent-Length: 100000\r\n\r\n")
    {
    }
};

// A GET of `path` that asks for the whole of it `count` times over as byte ranges: a request of a few
// kilobytes whose reply, were every range served, would be the file `count` times.
inline std::string manyRangesRequest(const std::string& path, int count)
{
    std::string ranges = "bytes=0-";
    for (int range = 1; range < count; ++range)
        ranges += ",0-";
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + ranges + "\r\n\r\n";
}

// Asks 127.0.0.1:`port` for the blocked page `requests` times, ten times a second, as the person's
// browser would; how many answers came whole within two seconds. `meanwhile` runs after each request.
inline int pagesAnsweredInTime(
    int port, int requests, const std::function<void()>& meanwhile = [] {})
{
    int answered = 0;
    for (int request = 0; request < requests; ++request) {
        const auto asked = std::chrono::steady_clock::now();
        httplib::Client client("127.0.0.1", port);
        // A page later than two seconds counts for nothing: no need to wait much longer for it.
        client.set_connection_timeout(std::chrono::seconds(3));
        client.set_read_timeout(std::chrono::seconds(3));
        const auto page = client.Get("/html/blocked.html");
        if (page && page->status == 200 && std::chrono::steady_clock::now() - asked < std::chrono::seconds(2))
            ++answered;
        meanwhile();
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(100));
    }
    return answered;
}

// `processes` processes of their own that together, until this is destroyed (and for two minutes at
// most), hold `connections` connections to 127.0.0.1:`port` that each sent only part of a request head,
// and open a new one as soon as the server cuts one.
class PartialHeadFlood {
public:
    PartialHeadFlood(int port, int processes, std::size_t connections)
    {
        void* shared = ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return;
        m_cut = new (shared) std::atomic<long>(0);
        const std::string partial = "GET /html/blocked.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Partial: ";
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Everything a process uses is made here: after fork it may only make async-signal-safe calls.
        std::vector<pollfd> held(connections / static_cast<std::size_t>(processes), pollfd{-1, 0, 0});
        for (int process = 0; process < processes; ++process) {
            const pid_t pid = ::fork();
            if (pid != 0) {
                m_pids.push_back(pid);
                continue;
            }
            const auto open = [&](pollfd& connection) {
                connection.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                connection.events = POLLIN | POLLRDHUP;
                if (connection.fd >= 0 &&
                    ::connect(connection.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                        0)
                    ::send(connection.fd, partial.data(), partial.size(), MSG_NOSIGNAL);
            };
            for (auto& connection : held)
                open(connection);
            timespec start{};
            ::clock_gettime(CLOCK_MONOTONIC, &start);
            for (timespec now = start; now.tv_sec - start.tv_sec < 120;
                 ::clock_gettime(CLOCK_MONOTONIC, &now)) {
                if (::poll(held.data(), held.size(), 100) <= 0)
                    continue;
                for (auto& connection : held) {
                    if (connection.revents == 0)
                        continue;
                    ::close(connection.fd);
                    open(connection);
                    m_cut->fetch_add(1, std::memory_order_relaxed);
                }
            }
            ::_exit(0);
        }
    }
    ~PartialHeadFlood()
    {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (m_cut)
            ::munmap(m_cut, sizeof(std::atomic<long>));
    }
    PartialHeadFlood(const PartialHeadFlood&) = delete;
    PartialHeadFlood& operator=(const PartialHeadFlood&) = delete;

    bool started() const { return m_cut && !m_pids.empty(); }
    // How many connections the server has cut so far.
    long cut() const { return m_cut ? m_cut->load(std::memory_order_relaxed) : 0; }

private:
    std::vector<pid_t> m_pids;
    std::atomic<long>* m_cut = nullptr;
};

} // namespace calmora::test
