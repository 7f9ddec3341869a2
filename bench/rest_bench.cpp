// Wake-ups at rest, measured from outside: every thread's context switches (voluntary and not, from
// /proc/PID/task/*/status) and the process's CPU time over one window (--seconds=60), side by side with
// a process that never wakes and one that wakes once a second, on a desktop of its own (Xvfb and
// openbox with 12 windows), for a signed-in person with a year of history and a schedule later today:
// - window 1: the built helper with no session, and the built Calmora shown;
// - window 2: the helper running a session that blocks 4 applications and 50 hosts while no browser
//   runs, and Calmora minimised.
// Prints wake-ups and CPU milliseconds a second per process, then the threads that woke, by name.
// --bundle=PATH measures another build's Calmora.app (say one from before a change).
#include "BenchDesktop.h"
#include "SampleAccount.h"
#include "SessionPassSetup.h"
#include "helperlink/HelperProxy.h"
#include "records/SessionScheduleManager.h"
#include "support/Eventually.h"

#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace calmora;
using namespace calmora::bench;
using namespace std::chrono_literals;

namespace {

struct Options {
    std::chrono::seconds window{60};
    fs::path bundle = CALMORA_BUNDLE_DIR;
};

// Context switches and name of each thread, and CPU time of one process.
struct ThreadSample {
    std::string name;
    std::uint64_t switches = 0;
};
struct ProcessSample {
    std::map<std::string, ThreadSample> threads; // by thread id
    double cpuSeconds = 0;
};

ProcessSample sample(pid_t pid)
{
    ProcessSample taken;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        std::ifstream status(task.path() / "status");
        std::string line;
        std::uint64_t switches = 0;
        while (std::getline(status, line)) {
            for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
                if (line.starts_with(key))
                    switches += std::stoull(line.substr(std::string(key).size()));
            }
        }
        taken.threads[task.path().filename().string()] = {name, switches};
    }
    // utime and stime, the 14th and 15th fields, after the command name in parentheses.
    std::string stat;
    std::getline(std::ifstream(fs::path("/proc") / std::to_string(pid) / "stat"), stat);
    const auto afterName = stat.rfind(')');
    if (afterName != std::string::npos) {
        std::istringstream fields(stat.substr(afterName + 2));
        std::string field;
        unsigned long long user = 0, system = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index == 14)
                user = std::stoull(field);
            if (index == 15)
                system = std::stoull(field);
        }
        taken.cpuSeconds = static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return taken;
}

struct Measured {
    std::string label;
    pid_t pid;
};

// Samples every process at the start and the end of one window and prints the rates.
void measureWindow(const std::string& title, const std::vector<Measured>& processes,
                   std::chrono::seconds window)
{
    std::vector<ProcessSample> before;
    for (const auto& process : processes)
        before.push_back(sample(process.pid));
    std::this_thread::sleep_for(window);
    const double seconds = static_cast<double>(window.count());
    std::printf("\n%s (%lld s)\n%-34s %12s %12s\n", title.c_str(), static_cast<long long>(window.count()),
                "process", "wake-ups/s", "CPU ms/s");
    std::vector<std::string> threadLines;
    for (std::size_t index = 0; index < processes.size(); ++index) {
        const auto after = sample(processes[index].pid);
        // Per thread, by its id: a thread started in the window counts from nothing, and one that ended
        // in it is lost with its last switches (threads of one name are summed for the listing).
        std::map<std::string, std::uint64_t> byName;
        std::uint64_t total = 0;
        for (const auto& [id, thread] : after.threads) {
            const auto earlier = before[index].threads.find(id);
            const auto start = earlier == before[index].threads.end() ? 0 : earlier->second.switches;
            byName[thread.name] += thread.switches - start;
            total += thread.switches - start;
        }
        const double wakeups = static_cast<double>(total) / seconds;
        const double cpu = (after.cpuSeconds - before[index].cpuSeconds) * 1000.0 / seconds;
        std::printf("%-34s %12.2f %12.2f\n", processes[index].label.c_str(), wakeups, cpu);
        for (const auto& [name, switches] : byName) {
            if (switches > 0)
                threadLines.push_back("  " + processes[index].label + " / " + name + ": " +
                                      std::to_string(static_cast<double>(switches) / seconds) + "/s");
        }
    }
    for (const auto& line : threadLines)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

pid_t spawn(const std::string& program, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

void end(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The once-a-second peer: a child of ours that sleeps a second at a time.
pid_t startTicker()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;)
            ::sleep(1);
    }
    return pid;
}

// The options; nothing for an argument it does not know.
std::optional<Options> takeOptions(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument.starts_with("--seconds="))
            options.window = std::chrono::seconds(std::stoi(argument.substr(10)));
        else if (argument.starts_with("--bundle="))
            options.bundle = argument.substr(9);
        else
            return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = takeOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--seconds=N] [--bundle=PATH]\n", argv[0]);
        return 1;
    }
    const auto window = options->window;
    const auto& bundle = options->bundle;
    home();
    // The programs reach no web service, and a stand-in service manager accepts everything (so
    // Calmora leaves the helper started here alone).
    fs::create_directories(home().folder / "data/Calmora");
    std::ofstream(home().folder / "data/Calmora/service.json")
        << R"({"webApiBase": "http://127.0.0.1:9", "identityBase": "http://127.0.0.1:9"})";
    fs::create_directories(home().folder / "bin");
    std::ofstream(home().folder / "bin/systemctl") << "#!/bin/sh\nexit 0\n";
    fs::permissions(home().folder / "bin/systemctl", fs::perms::owner_all);
    ::setenv("PATH", (home().folder.string() + "/bin:" + std::getenv("PATH")).c_str(), 1);
    sample::SampleAccountOptions account;
    account.withSchedules = false;
    const auto userId = sample::fillSampleAccount(account);
    const auto later = std::chrono::system_clock::now() + 3h;
    SessionScheduleManager(userId, false).insert(SessionSchedule(later, later + 1h, "Work", false));

    BenchDesktop desktop;
    if (!desktop.ready()) {
        std::fprintf(stderr, "no desktop: Xvfb or openbox cannot start\n");
        return 1;
    }
    for (int index = 0; index < 12; ++index)
        desktop.openWindowOf("sleep", {"3600"});
    Display* display = XOpenDisplay(nullptr);

    const pid_t never = spawn("sleep", {"3600"});
    const pid_t ticker = startTicker();
    const pid_t helper = spawn(
        (bundle / "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper").string(),
        {});
    std::this_thread::sleep_for(3s);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const pid_t calmora = spawn((bundle / "Contents/MacOS/Calmora").string(), {});
    Window calmoraWindow = None;
    test::eventually([&] { return (calmoraWindow = test::clientWindowOf(display, calmora)) != None; }, 30s);
    if (calmoraWindow == None)
        std::fprintf(stderr, "Calmora showed no window\n");
    std::this_thread::sleep_for(5s);

    const std::vector<Measured> peers{{"never wakes (sleep)", never}, {"wakes once a second", ticker}};
    auto first = peers;
    first.push_back({"helper, idle", helper});
    first.push_back({"Calmora, shown", calmora});
    measureWindow("Window 1: at rest", first, window);

    BlockSession session;
    session.mode = "Bench";
    session.startTime = std::chrono::system_clock::now();
    session.endTime = *session.startTime + std::chrono::hours(2);
    session.blocklist = blocklistOf4AppsAnd50Hosts();
    const auto json = session.toJsonString();
    HelperProxy::sendRequest([&](BrisktideHelperProtocol& h) {
        h.executeSessionWithSessionJson(json, [](const std::string&) {});
    });
    if (calmoraWindow != None) {
        XIconifyWindow(display, calmoraWindow, DefaultScreen(display));
        XSync(display, False);
    }
    std::this_thread::sleep_for(5s);
    auto second = peers;
    second.push_back({"helper, session without a browser", helper});
    second.push_back({"Calmora, minimised", calmora});
    measureWindow("Window 2: a session without a browser", second, window);

    HelperProxy::sendRequest(
        [](BrisktideHelperProtocol& h) { h.stopCurrentSessionWithReply([](const std::string&) {}); });
    std::this_thread::sleep_for(2s);
    end(calmora);
    end(helper);
    end(ticker);
    end(never);
    XCloseDisplay(display);
    return 0;
}
