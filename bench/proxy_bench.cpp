// The tunnelling proxy against the loopback it runs on, measured side by side in interleaved rounds so
// that other work on the machine weighs on both alike; every figure is the median over the rounds.
//
//   stream      one large download from a local server, directly, through a tunnel and through a
//               minimal splice relay (the limit): the throughput ratios, and the CPU time of the proxy's
//               threads per GiB
//   parallel    many downloads at once, each through a tunnel of its own, against the same through the
//               minimal relay and directly: the total throughput ratios, and how many processors the
//               proxy's threads and the relay's kept busy, and how many they were left waiting for (on a
//               busy machine a loop thread per processor competes with a relay thread per direction)
//   set-up      a direct connect against opening a tunnel (connect, CONNECT, 200 read back)
//   idle        resident memory per idle tunnel, and what stays once the tunnels are closed
//
// Arguments: --rounds=N (7), --stream-mib=N (1024), --setups=N per round (500), --idle-tunnels=N (1000),
// --parallel-tunnels=N (100), --parallel-mib=N per tunnel (32), --only=idle|set-up|stream|parallel (all).
// Anything else goes to Google Benchmark, whose per-call benchmarks run only when --benchmark_filter
// is given.

#include "../tests/block/httpproxy/ProxyTestSupport.h"
#include "BenchStats.h"

#include "block/httpproxy/EventLoop.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <latch>
#include <list>
#include <memory>

namespace {

using calmora::test::RunningProxy;
using calmora::test::TestSocket;
using calmora::test::TestTarget;
using Clock = std::chrono::steady_clock;
using calmora::bench::median;

struct Options {
    int rounds = 7;
    std::size_t streamBytes = std::size_t{1024} << 20;
    int setups = 500;
    int idleTunnels = 1000;
    int parallelTunnels = 100;
    std::size_t parallelBytes = std::size_t{32} << 20;
    std::string only; // empty: every measurement
    bool runs(const std::string& name) const { return only.empty() || only == name; }
};

const std::string tunnelEstablished(calmora::ConnectHandler::tunnelEstablishedReply);

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the threads of this process that carry `name` have had so far: seconds on a processor, and
// seconds runnable but waiting for one (other work on the machine, or too few threads for the work).
struct ThreadTimes {
    double running = 0;
    double waiting = 0;
    ThreadTimes operator-(const ThreadTimes& earlier) const
    {
        return {running - earlier.running, waiting - earlier.waiting};
    }
};

// One thread's times, from its schedstat file (nanoseconds on a processor, then waiting for one).
ThreadTimes timesInSchedstat(const std::string& path)
{
    double runningNs = 0;
    double waitingNs = 0;
    std::ifstream(path) >> runningNs >> waitingNs;
    return {runningNs / 1e9, waitingNs / 1e9};
}

ThreadTimes timesOfThreads(const std::string& name)
{
    ThreadTimes times;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return times;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(folder + "/comm"), comm);
        if (comm != name)
            continue;
        const auto thread = timesInSchedstat(folder + "/schedstat");
        times.running += thread.running;
        times.waiting += thread.waiting;
    }
    ::closedir(tasks);
    return times;
}

// CPU seconds spent so far by the threads of this process that carry `name`.
double cpuSecondsOfThreads(const std::string& name)
{
    return timesOfThreads(name).running;
}

double residentMiB()
{
    long size = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// What the allocator has handed out and not got back, in all its arenas.
double heapInUseMiB()
{
    const auto info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// Closes with a reset, so that thousands of short connections leave no TIME_WAIT behind.
void abortiveClose(TestSocket& socket)
{
    const linger abort{1, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    socket.close();
}

// Accepts every connection on one thread for all of them. It either keeps each one, silent, until
// dropAll(), or resets it at once (only where nothing else connects through it). A reset leaves no
// TIME_WAIT behind.
class HoldingTarget {
public:
    explicit HoldingTarget(bool keep) : m_listener(calmora::test::listenOnLoopback(4096, m_port))
    {
        m_acceptor = std::thread([this, keep] {
            for (;;) {
                const int fd = ::accept(m_listener.fd(), nullptr, nullptr);
                if (fd < 0)
                    return;
                TestSocket connection(fd);
                if (!keep) {
                    abortiveClose(connection);
                    continue;
                }
                std::lock_guard lock(m_mutex);
                m_held.push_back(std::move(connection));
            }
        });
    }
    ~HoldingTarget()
    {
        ::shutdown(m_listener.fd(), SHUT_RDWR);
        m_acceptor.join();
    }
    // Lets go of every connection held so far, with a reset.
    void dropAll()
    {
        std::lock_guard lock(m_mutex);
        for (auto& connection : m_held)
            abortiveClose(connection);
        m_held.clear();
    }
    int port() const { return m_port; }

private:
    int m_port = 0; // before the listener, which sets it
    TestSocket m_listener;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<TestSocket> m_held;
};

// The limit a relay can reach on this machine: a thread per direction of every connection, blocking
// splice(2) calls through a 1 MiB pipe, nothing else. Every connection goes to `targetPort`.
class MinimalRelay {
public:
    explicit MinimalRelay(int targetPort)
        : m_targetPort(targetPort), m_listener(calmora::test::listenOnLoopback(4096, m_port))
    {
        m_acceptor = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listener.fd(), nullptr, nullptr);
                if (fd < 0)
                    return;
                m_connections.emplace_back([this, fd] {
                    TestSocket client(fd);
                    auto target = TestSocket::connectTo(m_targetPort);
                    std::thread up([&] {
                        relay(client.fd(), target.fd());
                        addTimesOfThisThread();
                    });
                    relay(target.fd(), client.fd());
                    addTimesOfThisThread();
                    up.join();
                });
            }
        });
    }
    ~MinimalRelay()
    {
        ::shutdown(m_listener.fd(), SHUT_RDWR);
        m_acceptor.join();
        for (auto& connection : m_connections)
            connection.join();
    }
    int port() const { return m_port; }
    // What the relaying threads that have ended had: the threads of a connection end with its download.
    ThreadTimes threadTimes()
    {
        std::lock_guard lock(m_timesMutex);
        return m_times;
    }

    static constexpr const char* threadName = "minimal-relay";

private:
    static void relay(int from, int to)
    {
        ::pthread_setname_np(::pthread_self(), threadName);
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
        for (;;) {
            auto n = ::splice(from, nullptr, ends[1], nullptr, 1 << 20, SPLICE_F_MOVE);
            if (n <= 0)
                break;
            while (n > 0) {
                const auto m =
                    ::splice(ends[0], nullptr, to, nullptr, static_cast<std::size_t>(n), SPLICE_F_MOVE);
                if (m <= 0)
                    break;
                n -= m;
            }
            if (n > 0)
                break;
        }
        ::shutdown(to, SHUT_WR);
        ::close(ends[0]);
        ::close(ends[1]);
    }

    // Called by every relaying thread as it ends, when its times can still be read.
    void addTimesOfThisThread()
    {
        const auto thread = timesInSchedstat("/proc/thread-self/schedstat");
        std::lock_guard lock(m_timesMutex);
        m_times.running += thread.running;
        m_times.waiting += thread.waiting;
    }

    int m_targetPort;
    int m_port = 0; // before the listener, which sets it
    TestSocket m_listener;
    std::thread m_acceptor;
    std::list<std::thread> m_connections; // touched by the acceptor only, until it has been joined
    std::mutex m_timesMutex;
    ThreadTimes m_times;
};

TestSocket openTunnel(const RunningProxy& proxy, int targetPort)
{
    auto client = proxy.open(calmora::test::connectRequest(targetPort));
    if (client.receive(tunnelEstablished.size()) != tunnelEstablished)
        throw std::runtime_error("no tunnel");
    return client;
}

// A local server that sends `size` bytes to every connection and then closes it.
std::unique_ptr<TestTarget> downloadServer(std::size_t size)
{
    return std::make_unique<TestTarget>([size](TestSocket& connection) {
        static const std::string chunk(std::size_t{4} << 20, 'x');
        for (std::size_t sent = 0; sent < size; sent += chunk.size()) {
            if (!connection.send(chunk.substr(0, std::min(chunk.size(), size - sent))))
                return;
        }
    });
}

// Reads until the sender ends; gives back the bytes read.
std::size_t download(TestSocket& connection)
{
    connection.setTimeout(std::chrono::seconds(120));
    std::vector<char> buffer(std::size_t{1} << 20);
    std::size_t total = 0;
    for (;;) {
        const auto n = ::recv(connection.fd(), buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return total;
        total += static_cast<std::size_t>(n);
    }
}

void measureStreams(const RunningProxy& proxy, const Options& options)
{
    const auto server = downloadServer(options.streamBytes);
    MinimalRelay relay(server->port());
    const double gib = static_cast<double>(options.streamBytes) / (1 << 30);
    std::vector<double> direct;
    std::vector<double> proxied;
    std::vector<double> relayed;
    std::vector<double> ratios;
    std::vector<double> relayRatios;
    std::vector<double> proxyToRelay;
    std::vector<double> cpuPerGiB;
    auto timed = [&](TestSocket connection, Clock::time_point start) {
        if (download(connection) != options.streamBytes)
            throw std::runtime_error("short stream");
        return gib / secondsSince(start);
    };
    auto runDirect = [&] {
        const auto start = Clock::now();
        return timed(TestSocket::connectTo(server->port()), start);
    };
    auto runRelayed = [&] {
        const auto start = Clock::now();
        return timed(TestSocket::connectTo(relay.port()), start);
    };
    auto runProxied = [&] {
        const double cpuBefore = cpuSecondsOfThreads(calmora::EventLoop::threadName);
        const auto start = Clock::now();
        const double rate = timed(openTunnel(proxy, server->port()), start);
        cpuPerGiB.push_back((cpuSecondsOfThreads(calmora::EventLoop::threadName) - cpuBefore) / gib);
        return rate;
    };
    for (int round = 0; round < options.rounds; ++round) {
        // Rotate which goes first, so that none always meets a warmer or a busier machine.
        double d = 0;
        double p = 0;
        double r = 0;
        switch (round % 3) {
        case 0:
            d = runDirect();
            p = runProxied();
            r = runRelayed();
            break;
        case 1:
            p = runProxied();
            r = runRelayed();
            d = runDirect();
            break;
        default:
            r = runRelayed();
            d = runDirect();
            p = runProxied();
            break;
        }
        direct.push_back(d);
        proxied.push_back(p);
        relayed.push_back(r);
        ratios.push_back(p / d);
        relayRatios.push_back(r / d);
        proxyToRelay.push_back(p / r);
        std::printf("  round %d: direct %.2f GiB/s, proxy %.2f (%.3f), minimal relay %.2f (%.3f), proxy CPU "
                    "%.3f s/GiB\n",
                    round + 1, d, p, p / d, r, r / d, cpuPerGiB.back());
    }
    std::printf("stream of %zu MiB, medians of %d rounds:\n", options.streamBytes >> 20, options.rounds);
    std::printf("  direct over loopback         %.2f GiB/s\n", median(direct));
    std::printf("  through the proxy            %.2f GiB/s\n", median(proxied));
    std::printf("  through a minimal relay      %.2f GiB/s\n", median(relayed));
    std::printf("  ratio proxy/direct           %.3f (goal: at least 0.9)\n", median(ratios));
    std::printf("  ratio minimal relay/direct   %.3f (the limit on this machine now)\n", median(relayRatios));
    std::printf("  ratio proxy/minimal relay    %.3f (goal: at least 0.95)\n", median(proxyToRelay));
    std::printf("  proxy CPU per GiB            %.3f s (goal: at most 0.4 s)\n", median(cpuPerGiB));
}

// A local server that, once a connection has sent one byte, sends it `size` bytes and closes it.
std::unique_ptr<TestTarget> downloadOnRequestServer(std::size_t size)
{
    return std::make_unique<TestTarget>([size](TestSocket& connection) {
        static const std::string chunk(std::size_t{1} << 20, 'x');
        if (connection.receive(1).size() != 1)
            return;
        for (std::size_t sent = 0; sent < size;) {
            const auto n =
                ::send(connection.fd(), chunk.data(), std::min(chunk.size(), size - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    });
}

// Opens `count` connections with `open`, then lets all of them download at once; gives back the total
// throughput in GiB/s, from the moment they start to the end of the last.
double downloadAtOnce(int count, std::size_t bytesEach, const std::function<TestSocket()>& open)
{
    std::latch ready(count);
    std::latch go(1);
    std::atomic<int> complete{0};
    std::vector<std::thread> clients;
    clients.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        clients.emplace_back([&] {
            auto connection = open();
            ready.count_down();
            go.wait();
            connection.send("g");
            if (download(connection) == bytesEach)
                ++complete;
        });
    }
    ready.wait();
    const auto start = Clock::now();
    go.count_down();
    for (auto& client : clients)
        client.join();
    const double seconds = secondsSince(start);
    if (complete.load() != count)
        throw std::runtime_error("short parallel download");
    return static_cast<double>(bytesEach) * count / (1 << 30) / seconds;
}

void measureParallel(const RunningProxy& proxy, const Options& options)
{
    const int count = options.parallelTunnels;
    std::vector<double> direct;
    std::vector<double> proxied;
    std::vector<double> relayed;
    std::vector<double> proxyToRelay;
    std::vector<double> relayToDirect;
    // The proxy's threads over each of its runs: processors kept busy, and runnable threads left waiting
    // for a processor, both in processors' worth (8 would be all of an 8-processor machine).
    std::vector<double> busyShares;
    std::vector<double> waitingShares;
    std::vector<double> relayBusyShares;
    std::vector<double> relayWaitingShares;
    // Each run has a server (and relay) of its own, so that the threads of one run are gone before the next.
    auto run = [&](char path) {
        const auto server = downloadOnRequestServer(options.parallelBytes);
        const int port = server->port();
        if (path == 'd')
            return downloadAtOnce(count, options.parallelBytes, [&] { return TestSocket::connectTo(port); });
        if (path == 'p') {
            const auto before = timesOfThreads(calmora::EventLoop::threadName);
            const auto start = Clock::now();
            const double rate =
                downloadAtOnce(count, options.parallelBytes, [&] { return openTunnel(proxy, port); });
            const double seconds = secondsSince(start);
            const auto spent = timesOfThreads(calmora::EventLoop::threadName) - before;
            busyShares.push_back(spent.running / seconds);
            waitingShares.push_back(spent.waiting / seconds);
            return rate;
        }
        MinimalRelay relay(port);
        const auto start = Clock::now();
        const double rate =
            downloadAtOnce(count, options.parallelBytes, [&] { return TestSocket::connectTo(relay.port()); });
        const double seconds = secondsSince(start);
        const auto spent = relay.threadTimes();
        relayBusyShares.push_back(spent.running / seconds);
        relayWaitingShares.push_back(spent.waiting / seconds);
        return rate;
    };
    for (int round = 0; round < options.rounds; ++round) {
        static constexpr const char* orders[] = {"dpr", "prd", "rdp"};
        double d = 0;
        double p = 0;
        double r = 0;
        for (const char* path = orders[round % 3]; *path; ++path) {
            const double rate = run(*path);
            (*path == 'd' ? d : *path == 'p' ? p : r) = rate;
        }
        direct.push_back(d);
        proxied.push_back(p);
        relayed.push_back(r);
        proxyToRelay.push_back(p / r);
        relayToDirect.push_back(r / d);
        std::printf("  round %d: direct %.2f GiB/s, proxy %.2f, minimal relay %.2f, proxy/relay %.3f; proxy "
                    "threads busy %.2f, waiting %.2f processors; relay's %.2f, %.2f\n",
                    round + 1, d, p, r, p / r, busyShares.back(), waitingShares.back(),
                    relayBusyShares.back(), relayWaitingShares.back());
    }
    std::printf("%d parallel downloads of %zu MiB each, medians of %d rounds:\n", count,
                options.parallelBytes >> 20, options.rounds);
    std::printf("  direct over loopback         %.2f GiB/s\n", median(direct));
    std::printf("  through the proxy            %.2f GiB/s\n", median(proxied));
    std::printf("  through a minimal relay      %.2f GiB/s\n", median(relayed));
    std::printf("  ratio minimal relay/direct   %.3f\n", median(relayToDirect));
    std::printf("  ratio proxy/minimal relay    %.3f (goal: at least 0.9)\n", median(proxyToRelay));
    std::printf("  proxy threads busy           %.2f processors, waiting for one %.2f\n", median(busyShares),
                median(waitingShares));
    std::printf("  minimal relay's threads busy %.2f processors, waiting for one %.2f\n",
                median(relayBusyShares), median(relayWaitingShares));
}

void measureSetup(const RunningProxy& proxy, const Options& options)
{
    HoldingTarget target(true);
    std::vector<double> directMedians;
    std::vector<double> tunnelMedians;
    std::vector<double> differences;
    for (int round = 0; round < options.rounds; ++round) {
        std::vector<double> direct;
        std::vector<double> tunnel;
        for (int i = 0; i < options.setups; ++i) {
            {
                const auto start = Clock::now();
                auto connection = TestSocket::connectTo(target.port());
                direct.push_back(secondsSince(start) * 1e6);
                abortiveClose(connection);
            }
            {
                const auto start = Clock::now();
                auto connection = openTunnel(proxy, target.port());
                tunnel.push_back(secondsSince(start) * 1e6);
                abortiveClose(connection);
            }
        }
        target.dropAll();
        directMedians.push_back(median(direct));
        tunnelMedians.push_back(median(tunnel));
        differences.push_back(tunnelMedians.back() - directMedians.back());
        std::printf("  round %d: direct connect %.1f us, tunnel %.1f us, difference %.1f us\n", round + 1,
                    directMedians.back(), tunnelMedians.back(), differences.back());
    }
    std::printf("set-up, medians of %d rounds of %d:\n", options.rounds, options.setups);
    std::printf("  direct connect         %.1f us\n", median(directMedians));
    std::printf("  tunnel                 %.1f us\n", median(tunnelMedians));
    std::printf("  tunnel - direct        %.1f us (goal: at most 150 us)\n", median(differences));
}

void measureIdleMemory(const RunningProxy& proxy, const Options& options)
{
    HoldingTarget target(true);
    // A first batch warms the allocator's per-thread arenas up, so that they do not count as tunnels.
    for (int pass = 0; pass < 2; ++pass) {
        const double residentBefore = residentMiB();
        const double heapBefore = heapInUseMiB();
        std::vector<TestSocket> clients;
        clients.reserve(static_cast<std::size_t>(options.idleTunnels));
        for (int i = 0; i < options.idleTunnels; ++i)
            clients.push_back(openTunnel(proxy, target.port()));
        // Every tunnel has been answered; give the proxy a moment to settle the last ones.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double residentOpen = residentMiB();
        const double heapOpen = heapInUseMiB();
        for (auto& client : clients)
            abortiveClose(client);
        target.dropAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (pass == 0)
            continue;
        const double perTunnel = 1024.0 / options.idleTunnels;
        std::printf("%d idle tunnels:\n", options.idleTunnels);
        std::printf("  heap per idle tunnel         %.2f KiB\n", (heapOpen - heapBefore) * perTunnel);
        std::printf("  resident per idle tunnel     %.2f KiB\n", (residentOpen - residentBefore) * perTunnel);
        std::printf("  heap left after closing      %.3f MiB of %.3f MiB taken\n",
                    heapInUseMiB() - heapBefore, heapOpen - heapBefore);
        std::printf("  resident left after closing  %.3f MiB of %.3f MiB taken\n",
                    residentMiB() - residentBefore, residentOpen - residentBefore);
    }
}

Options parseOptions(int& argc, char** argv)
{
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&](const char* name) -> std::optional<long long> {
            const std::string prefix = std::string("--") + name + "=";
            if (argument.rfind(prefix, 0) != 0)
                return std::nullopt;
            return std::stoll(argument.substr(prefix.size()));
        };
        if (auto v = value("rounds")) {
            options.rounds = static_cast<int>(std::max(1LL, *v));
        } else if (auto v = value("stream-mib")) {
            options.streamBytes = static_cast<std::size_t>(std::max(1LL, *v)) << 20;
        } else if (auto v = value("setups")) {
            options.setups = static_cast<int>(std::max(1LL, *v));
        } else if (auto v = value("idle-tunnels")) {
            options.idleTunnels = static_cast<int>(std::max(1LL, *v));
        } else if (auto v = value("parallel-tunnels")) {
            options.parallelTunnels = static_cast<int>(std::max(1LL, *v));
        } else if (auto v = value("parallel-mib")) {
            options.parallelBytes = static_cast<std::size_t>(std::max(1LL, *v)) << 20;
        } else if (argument.rfind("--only=", 0) == 0) {
            options.only = argument.substr(7);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return options;
}

// Per-call figures through Google Benchmark, for a closer look at one of them.
std::unique_ptr<RunningProxy> benchmarkProxy;

void BM_TunnelSetup(benchmark::State& state)
{
    HoldingTarget target(true);
    for (auto _ : state) {
        auto connection = openTunnel(*benchmarkProxy, target.port());
        abortiveClose(connection);
    }
    target.dropAll();
}

void BM_DirectConnect(benchmark::State& state)
{
    HoldingTarget target(false);
    for (auto _ : state) {
        auto connection = TestSocket::connectTo(target.port());
        abortiveClose(connection);
    }
}

BENCHMARK(BM_TunnelSetup)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DirectConnect)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    spdlog::set_level(spdlog::level::warn); // one info line per tunnel would drown the figures
    const auto options = parseOptions(argc, argv);
    const bool perCall = std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::strncmp(argument, "--benchmark_filter", 18) == 0;
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmarkProxy = std::make_unique<RunningProxy>();
    if (perCall) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        if (options.runs("idle"))
            measureIdleMemory(*benchmarkProxy, options);
        if (options.runs("set-up"))
            measureSetup(*benchmarkProxy, options);
        if (options.runs("stream"))
            measureStreams(*benchmarkProxy, options);
        if (options.runs("parallel"))
            measureParallel(*benchmarkProxy, options);
    }
    benchmarkProxy.reset();
    benchmark::Shutdown();
    return 0;
}
