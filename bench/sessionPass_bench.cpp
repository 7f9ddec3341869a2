// The helper's once-a-second pass with a session running that blocks 3 applications and 50 hosts, over
// the real /proc, bare and with 300 extra sleeping processes; and the helper program's resident
// memory while it runs a session. The pass's CPU time is also given as a ratio to one bare /proc walk
// measured in the same run ("pass_per_scan").
#include "block/BlockExecutorContainer.h"
#include "helperlink/HelperProxy.h"
#include "platform/ProcessList.h"
#include "records/Configuration.h"
#include "records/User.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

using namespace calmora;
namespace fs = std::filesystem;

namespace {

// A private home for everything the engine writes.
struct BenchHome {
    BenchHome()
    {
        folder = fs::temp_directory_path() / ("calmora-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~BenchHome()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

BenchHome& home()
{
    static BenchHome instance;
    return instance;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The walk every pass makes at least once: every process and its executable.
std::size_t scanProc()
{
    std::size_t found = 0;
    for (const pid_t pid : platform::listProcessIds())
        found += platform::executablePath(pid).has_value() ? 1 : 0;
    return found;
}

BlocklistPtr blocklistOf3AppsAnd50Hosts()
{
    auto blocklist = std::make_shared<Blocklist>("bench", "Bench");
    std::vector<AppInfoPtr> apps;
    for (const auto* name : {"Slack", "Discord", "Steam"})
        apps.push_back(std::make_shared<AppInfo>(name, "Chat", std::string("/usr/bin/") + name, true));
    blocklist->blockedAppCategories.push_back(std::make_shared<AppCategory>("Chat", apps, false));
    for (int host = 0; host < 50; ++host)
        blocklist->customWebsites.push_back("site" + std::to_string(host) + ".example");
    return blocklist;
}

class SleepingProcesses {
public:
    explicit SleepingProcesses(int count)
    {
        char sleepProgram[] = "sleep";
        char seconds[] = "600";
        char* argv[] = {sleepProgram, seconds, nullptr};
        for (int made = 0; made < count; ++made) {
            pid_t pid = -1;
            if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~SleepingProcesses()
    {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_pids;
};

void BM_BareProcScan(benchmark::State& state)
{
    SleepingProcesses extra(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(scanProc());
    state.counters["processes"] = static_cast<double>(platform::listProcessIds().size());
}
BENCHMARK(BM_BareProcScan)->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_PassWithSessionRunning(benchmark::State& state)
{
    home();
    Configuration::setShared(nullptr);
    User::setCurrent(std::make_shared<User>("bench-user"));
    SleepingProcesses extra(static_cast<int>(state.range(0)));

    BlockExecutorContainer::Environment environment;
    environment.sleep = [](std::chrono::seconds) {
    };
    environment.notifySessionStarted = [] {
    };
    environment.notifySessionEnded = [](std::int64_t) {
    };
    environment.requestSync = [](bool) {
    };
    environment.executor.requestSync = [] {
    };
    BlockExecutorContainer runner(std::move(environment));
    auto session = std::make_shared<BlockSession>();
    session->mode = "Bench";
    session->startTime = std::chrono::system_clock::now();
    session->endTime = *session->startTime + std::chrono::hours(10);
    session->blocklist = blocklistOf3AppsAnd50Hosts();
    session->exceptionlist = std::make_shared<Blocklist>("exceptionlist", "Exception List");
    runner.acceptSession(session);
    runner.runPass(); // starts the session

    constexpr int kScans = 50;
    const double scanStart = threadCpuSeconds();
    for (int scan = 0; scan < kScans; ++scan)
        benchmark::DoNotOptimize(scanProc());
    const double scanCpu = (threadCpuSeconds() - scanStart) / kScans;

    double passCpu = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        runner.runPass();
        passCpu += threadCpuSeconds() - start;
        ++passes;
    }
    state.counters["pass_cpu_us"] = passCpu / static_cast<double>(passes) * 1e6;
    state.counters["scan_cpu_us"] = scanCpu * 1e6;
    state.counters["pass_per_scan"] = passCpu / static_cast<double>(passes) / scanCpu;
    runner.stopCurrentSession();
    runner.runPass();
    User::setCurrent(nullptr);
}
BENCHMARK(BM_PassWithSessionRunning)->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond);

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
    session.blocklist = blocklistOf3AppsAnd50Hosts();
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

BENCHMARK_MAIN();
