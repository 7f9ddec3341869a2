// The helper's once-a-second pass with a session running that blocks 4 applications (one of them runs,
// its window hidden by the first pass) and 50 hosts, with 0, 300 and 1,000 extra sleeping processes:
// - on a desktop (Xvfb and openbox, 12 more processes with a window each): the pass looks only at the
//   window manager's clients; and, in the same run, the same pass walking every process of /proc and
//   reading each afresh, as it did before ("walking_every_process", the peer of the ratio);
// - without a display, where every process may own a window, so the pass walks /proc.
// Each gives the pass's CPU time and its ratio to one bare /proc walk measured in the same run
// ("pass_per_scan"). Then the runner's memory over an hour of passes (sessionPassMemoryDriver), and the
// helper program's resident memory while it runs a session.
#include "BenchDesktop.h"
#include "BenchMain.h"
#include "SessionPassSetup.h"
#include "helperlink/HelperProxy.h"
#include "helperlink/ShowHideHelper.h"
#include "platform/ProcessList.h"
#include "platform/desktop/X11WindowControl.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <array>
#include <cstdio>
#include <map>
#include <thread>

using namespace calmora;
using namespace calmora::bench;

namespace {

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The walk a pass made at least once before it looked at windows: every process and its executable.
std::size_t scanProc()
{
    std::size_t found = 0;
    for (const pid_t pid : platform::listProcessIds())
        found += platform::executablePath(pid).has_value() ? 1 : 0;
    return found;
}

double scanCpuSeconds()
{
    constexpr int kScans = 50;
    const double start = threadCpuSeconds();
    for (int scan = 0; scan < kScans; ++scan)
        benchmark::DoNotOptimize(scanProc());
    return (threadCpuSeconds() - start) / kScans;
}

std::unique_ptr<BenchDesktop>& desktopSlot()
{
    static std::unique_ptr<BenchDesktop> desktop;
    return desktop;
}

// The desktop, started on first use; null when Xvfb or openbox cannot start.
BenchDesktop* desktop()
{
    auto& slot = desktopSlot();
    if (!slot) {
        home();
        slot = std::make_unique<BenchDesktop>();
        if (slot->ready()) {
            for (int window = 0; window < 12; ++window)
                slot->openWindowOf("sleep", {"600"});
            slot->openWindowOf(home().blockedApp.string(), {"600"});
        }
    }
    return slot->ready() ? slot.get() : nullptr;
}

// The desktop's windows without the window manager's list: the pass then meets every process.
class WithoutClientList final : public platform::WindowControl {
public:
    explicit WithoutClientList(platform::WindowControl& windows) : m_windows(windows) {}
    bool isProcessVisible(pid_t pid) override { return m_windows.isProcessVisible(pid); }
    bool hideProcess(pid_t pid) override { return m_windows.hideProcess(pid); }

private:
    platform::WindowControl& m_windows;
};

void measurePasses(benchmark::State& state, BlockExecutorContainer::Environment environment)
{
    SleepingProcesses extra(static_cast<int>(state.range(0)));
    const auto runner = runnerWithASession(std::move(environment));
    runner->runPass(); // the blocked application's window is hidden
    const double scanCpu = scanCpuSeconds();
    double passCpu = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        runner->runPass();
        passCpu += threadCpuSeconds() - start;
        ++passes;
    }
    const double perPass = passCpu / static_cast<double>(passes);
    state.counters["pass_cpu_us"] = perPass * 1e6;
    state.counters["scan_cpu_us"] = scanCpu * 1e6;
    state.counters["pass_per_scan"] = perPass / scanCpu;
    state.counters["processes"] = static_cast<double>(platform::listProcessIds().size());
    stopSession(*runner);
}

void BM_BareProcScan(benchmark::State& state)
{
    SleepingProcesses extra(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(scanProc());
    state.counters["processes"] = static_cast<double>(platform::listProcessIds().size());
}
BENCHMARK(BM_BareProcScan)->Arg(0)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_PassOnADesktop(benchmark::State& state)
{
    if (!desktop()) {
        state.SkipWithError("Xvfb or openbox did not start");
        return;
    }
    // The window control the helper's entry makes and hands down.
    BlockExecutorContainer::Environment environment;
    environment.executor.services.windows = std::make_shared<platform::X11WindowControl>(nullptr);
    measurePasses(state, std::move(environment));
    state.counters["windows"] = static_cast<double>(desktop()->windows());
}
BENCHMARK(BM_PassOnADesktop)->Arg(0)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_PassOnADesktopWalkingEveryProcess(benchmark::State& state)
{
    if (!desktop()) {
        state.SkipWithError("Xvfb or openbox did not start");
        return;
    }
    BlockExecutorContainer::Environment environment;
    auto noted = std::make_shared<std::set<std::string>>();
    auto desktopWindows = std::make_shared<platform::X11WindowControl>(nullptr);
    environment.executor.hideApplications = [noted, desktopWindows](const std::set<std::string>& names,
                                                                    const std::set<std::string>& browsers) {
        WithoutClientList windows(*desktopWindows);
        return ShowHideHelper::hideApplicationWithNames(names, browsers, windows,
                                                        platform::ProcProcessSource(), noted.get());
    };
    measurePasses(state, std::move(environment));
}
BENCHMARK(BM_PassOnADesktopWalkingEveryProcess)->Arg(0)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_PassWithoutADisplay(benchmark::State& state)
{
    home();
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display ? display : "";
    ::unsetenv("DISPLAY");
    {
        BlockExecutorContainer::Environment environment;
        environment.executor.services.windows = std::make_shared<platform::X11WindowControl>(nullptr);
        measurePasses(state, std::move(environment));
    }
    if (!kept.empty())
        ::setenv("DISPLAY", kept.c_str(), 1);
}
BENCHMARK(BM_PassWithoutADisplay)->Arg(0)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The helper's session runner, in a program of its own on the desktop, through 3,600 passes as fast
// as they go with 300 extra processes: its resident, private and anonymous memory at the start, after
// the first hundred passes and at the end, and the growth of the anonymous memory in between.
void BM_RunnerMemoryOver3600Passes(benchmark::State& state)
{
    const char* display = desktop() ? std::getenv("DISPLAY") : nullptr;
    const std::string command =
        std::string(CALMORA_PASS_MEMORY_DRIVER) + " 3600 300 " + (display ? display : "") + " 2>/dev/null";
    std::map<std::string, std::array<double, 3>> figures;
    for (auto _ : state) {
        figures.clear();
        std::FILE* driver = ::popen(command.c_str(), "r");
        if (!driver) {
            state.SkipWithError("cannot start the driver");
            return;
        }
        char line[512];
        while (std::fgets(line, sizeof line, driver)) {
            char label[32];
            double rss = 0, owned = 0, anonymous = 0;
            if (std::sscanf(line, "%31s %lf %lf %lf", label, &rss, &owned, &anonymous) == 4)
                figures[label] = {rss / 1024, owned / 1024, anonymous / 1024};
        }
        ::pclose(driver);
    }
    if (!figures.count("start") || !figures.count("after100") || !figures.count("end")) {
        state.SkipWithError("the driver reported no figures");
        return;
    }
    for (const auto* label : {"start", "after100", "end"}) {
        state.counters[std::string("rss_MiB_") + label] = figures[label][0];
        state.counters[std::string("private_MiB_") + label] = figures[label][1];
        state.counters[std::string("anon_MiB_") + label] = figures[label][2];
    }
    state.counters["anon_growth_KiB_100_to_end"] = (figures["end"][2] - figures["after100"][2]) * 1024;
}
BENCHMARK(BM_RunnerMemoryOver3600Passes)->Iterations(1)->Unit(benchmark::kMillisecond);

std::int64_t residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            return std::strtoll(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// The built helper program, started in the private home, asked to run a session over its socket.
void BM_HelperResidentMemoryWhileASessionRuns(benchmark::State& state)
{
    home();
    const fs::path program = fs::path(CALMORA_BUNDLE_DIR) /
                             "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t helper = -1;
    if (posix_spawn(&helper, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        state.SkipWithError("cannot start the helper program");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    BlockSession session;
    session.mode = "Bench";
    session.startTime = std::chrono::system_clock::now();
    session.endTime = *session.startTime + std::chrono::minutes(10);
    session.blocklist = blocklistOf4AppsAnd50Hosts();
    const auto json = session.toJsonString();
    HelperProxy::sendRequest([&](BrisktideHelperProtocol& h) {
        h.executeSessionWithSessionJson(json, [](const std::string&) {});
    });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::int64_t kib = 0;
    for (auto _ : state) {
        kib = residentKiB(helper);
        benchmark::DoNotOptimize(kib);
    }
    state.counters["rss_MiB"] = static_cast<double>(kib) / 1024.0;
    ::kill(helper, SIGTERM);
    ::waitpid(helper, nullptr, 0);
}
BENCHMARK(BM_HelperResidentMemoryWhileASessionRuns)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (!calmora::bench::runBenchmarks(argc, argv))
        return 1;
    // Each benchmark's display connection went with its runner, before the server it connects to.
    desktopSlot().reset();
    return 0;
}
