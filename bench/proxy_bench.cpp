// The tunnelling proxy against the loopback it runs on, measured side by side in interleaved rounds so
// that other work on the machine weighs on both alike; every figure is the median over the rounds.
//
//   stream      one large download from a local server, directly, through a tunnel and through a
//               minimal splice relay (the limit): the throughput ratios, and the CPU time of the proxy's
//               threads per GiB
//   parallel    many downloads at once, each through a tunnel of its own, against the same through the
//               minimal relay and directly: the total throughput ratios
//   set-up      a direct connect against opening a tunnel (connect, CONNECT, 200 read back)
//   idle        resident memory per idle tunnel, and what stays once the tunnels are closed
//
// Arguments: --rounds=N (7), --stream-mib=N (1024), --setups=N per round (500), --idle-tunnels=N (1000),
// --parallel-tunnels=N (100), --parallel-mib=N per tunnel (32).
// Anything else goes to Google Benchmark, whose per-call benchmarks run only when --benchmark_filter
// is given.

#include "../tests/block/httpproxy/ProxyTestSupport.h"
#include "BenchStats.h"

#include "block/httpproxy/EventLoop.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <latch>
#include <list>
#include <memory>
#include <sstream>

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
};

const std::string tunnelEstablished(calmora::ConnectHandler::tunnelEstablishedReply);

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds (user and system) spent so far by the threads of this process that carry `name`.
double cpuSecondsOfThreads(const std::string& name)
{
    const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    double seconds = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(folder + "/comm"), comm);
        if (comm != name)
            continue;
        std::string stat;
        std::getline(std::ifstream(folder + "/stat"), stat);
        // The fields after the name in parentheses: state is field 3, utime 14 and stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double utime = 0;
        double stime = 0;
        for (int index = 3; fields >> field; ++index) {
            if (index == 14)
                utime = std::stod(field);
            if (index == 15) {
                stime = std::stod(field);
                break;
            }
        }
        seconds += (utime + stime) / ticksPerSecond;
    }
    ::closedir(tasks);
    return seconds;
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
                    std::thread up([&] { relay(client.fd(), target.fd()); });
                    relay(target.fd(), client.fd());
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

private:
    static void relay(int from, int to)
    {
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

    int m_targetPort;
    int m_port = 0; // before the listener, which sets it
    TestSocket m_listener;
    std::thread m_acceptor;
    std::list<std::thread> m_connections; // touched by the acceptor only, until it has been joined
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
    // Each run has a server (and relay) of its own, so that the threads of one run are gone before the next.
    auto run = [&](char path) {
        const auto server = downloadOnRequestServer(options.parallelBytes);
        const int port = server->port();
        if (path == 'd')
            return downloadAtOnce(count, options.parallelBytes, [&] { return TestSocket::connectTo(port); });
        if (path == 'p')
            return downloadAtOnce(count, options.parallelBytes, [&] { return openTunnel(proxy, port); });
        MinimalRelay relay(port);
        return downloadAtOnce(count, options.parallelBytes,
                              [&] { return TestSocket::connectTo(relay.port()); });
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
        std::printf("  round %d: direct %.2f GiB/s, proxy %.2f, minimal relay %.2f, proxy/relay %.3f\n",
                    round + 1, d, p, r, p / r);
    }
    std::printf("%d parallel downloads of %zu MiB each, medians of %d rounds:\n", count,
                options.parallelBytes >> 20, options.rounds);
    std::printf("  direct over loopback         %.2f GiB/s\n", median(direct));
    std::printf("  through the proxy            %.2f GiB/s\n", median(proxied));
    std::printf("  through a minimal relay      %.2f GiB/s\n", median(relayed));
    std::printf("  ratio minimal relay/direct   %.3f\n", median(relayToDirect));
    std::printf("  ratio proxy/minimal relay    %.3f (goal: at least 0.9)\n", median(proxyToRelay));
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
        measureIdleMemory(*benchmarkProxy, options);
        measureSetup(*benchmarkProxy, options);
        measureStreams(*benchmarkProxy, options);
        measureParallel(*benchmarkProxy, options);
    }
    benchmarkProxy.reset();
    benchmark::Shutdown();
    return 0;
}
