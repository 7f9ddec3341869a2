// Moves one large stream over loopback directly and through the tunnelling proxy, and times setting up
// a tunnel. Prints both throughputs and their ratio at the end.

#include "../tests/block/httpproxy/ProxyTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using calmora::test::RunningProxy;
using calmora::test::TestSocket;
using calmora::test::TestTarget;

constexpr std::size_t streamSize = 256u << 20;
constexpr std::size_t chunkSize = 4u << 20;

// Reads everything a connection sends and then closes it, so the sender knows all has arrived.
void sink(TestSocket& connection)
{
    connection.setTimeout(std::chrono::seconds(60));
    std::vector<char> buffer(1u << 20);
    while (::recv(connection.fd(), buffer.data(), buffer.size(), 0) > 0) {
    }
}

// Reads nothing; the tunnel-setup benchmark only needs the target to accept.
void idle(TestSocket& connection)
{
    connection.setTimeout(std::chrono::seconds(5));
    connection.receiveAll();
}

struct Setup {
    TestTarget sinkTarget{sink};
    TestTarget idleTarget{idle};
    RunningProxy proxy;
    std::string chunk = std::string(chunkSize, 'x');
};
std::unique_ptr<Setup> setup;

const std::string tunnelEstablished(calmora::ConnectHandler::tunnelEstablishedReply);

TestSocket openTunnel(int targetPort)
{
    auto client = setup->proxy.open(calmora::test::connectRequest(targetPort));
    if (client.receive(tunnelEstablished.size()) != tunnelEstablished)
        throw std::runtime_error("no tunnel");
    return client;
}

void sendStream(TestSocket& connection)
{
    connection.setTimeout(std::chrono::seconds(60));
    for (std::size_t sent = 0; sent < streamSize; sent += chunkSize)
        connection.send(setup->chunk);
    connection.shutdownOutput();
    connection.receiveAll(); // returns once the sink has read everything and closed
}

void BM_StreamDirect(benchmark::State& state)
{
    for (auto _ : state) {
        auto connection = TestSocket::connectTo(setup->sinkTarget.port());
        sendStream(connection);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * streamSize));
}

void BM_StreamThroughProxy(benchmark::State& state)
{
    for (auto _ : state) {
        auto connection = openTunnel(setup->sinkTarget.port());
        sendStream(connection);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * streamSize));
}

void BM_TunnelSetup(benchmark::State& state)
{
    for (auto _ : state) {
        auto connection = openTunnel(setup->idleTarget.port());
        benchmark::DoNotOptimize(connection.fd());
    }
}

BENCHMARK(BM_StreamDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StreamThroughProxy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TunnelSetup)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The console report, plus the throughputs kept for the closing summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const auto counter = run.counters.find("bytes_per_second");
            if (counter != run.counters.end())
                throughput[run.benchmark_name()] = counter->second.value;
        }
    }
    std::map<std::string, double> throughput;
};

} // namespace

int main(int argc, char** argv)
{
    spdlog::set_level(spdlog::level::warn); // one info line per tunnel would drown the figures
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    setup = std::make_unique<Setup>();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double direct = reporter.throughput["BM_StreamDirect/min_time:2.000/real_time"];
    const double proxied = reporter.throughput["BM_StreamThroughProxy/min_time:2.000/real_time"];
    if (direct > 0 && proxied > 0) {
        std::printf("\ndirect over loopback: %.1f MiB/s\nthrough the proxy:    %.1f MiB/s\nratio "
                    "proxy/direct:   %.3f\n",
                    direct / (1 << 20), proxied / (1 << 20), proxied / direct);
    }
    setup.reset();
    benchmark::Shutdown();
    return 0;
}
