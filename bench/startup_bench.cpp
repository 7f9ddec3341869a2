// Start-up of the desktop program, and the helper check it runs on the GUI thread twice per start.
//
//   window      the built Calmora started again and again on an X server of its own (Xvfb), with the
//               helper installed by a first start: the time from starting the process to its main
//               window being mapped and to its first paint (the window shown), and the CPU time its GUI
//               thread had taken by then (less hidden by the machine's other work), median over the rounds.
//               With --peer=BUNDLE (another build's Calmora.app, say one from before a change) both run
//               in interleaved rounds, so the machine's load weighs on both alike, and the ratio is
//               printed.
//   check       the helper check itself on the bundle's real executables, as the program runs it twice
//               per start: on a second start of a session (the digests kept by the first still good)
//               and on the first (each executable read once), against the four digests per check that
//               answering every question afresh takes.
//
// Arguments: --rounds=N (15), --peer=BUNDLE. Anything else goes to Google Benchmark, which gives the
// check's figures.

#include "helperlink/HelperManager.h"
#include "platform/UserServiceManager.h"
#include "support/XDesktop.h"

#include "BenchStats.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace calmora;
using calmora::bench::median;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const fs::path kBundle = CALMORA_BUNDLE_DIR;

struct Options {
    int rounds = 15;
    std::optional<fs::path> peer;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A home of its own for one program under test, with a stand-in systemctl that accepts everything and
// a web service address that refuses at once, so neither a service manager nor the network is asked.
class ProgramHome {
public:
    explicit ProgramHome(const std::string& name)
    {
        m_folder = fs::temp_directory_path() / ("calmora-startup-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "run");
        fs::permissions(m_folder / "run", fs::perms::owner_all);
        writeFile(m_folder / "bin/systemctl", "#!/bin/sh\nexit 0\n");
        fs::permissions(m_folder / "bin/systemctl", fs::perms::owner_all);
        writeFile(m_folder / "data/Calmora/service.json",
                  R"({"webApiBase": "http://127.0.0.1:9", "identityBase": "http://127.0.0.1:9"})");
    }
    ~ProgramHome()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::vector<std::string> environment(const std::string& display) const
    {
        std::vector<std::string> variables{
            "HOME=" + m_folder.string(),
            "XDG_DATA_HOME=" + (m_folder / "data").string(),
            "XDG_CONFIG_HOME=" + (m_folder / "config").string(),
            "XDG_CACHE_HOME=" + (m_folder / "cache").string(),
            "XDG_RUNTIME_DIR=" + (m_folder / "run").string(),
            "PATH=" + (m_folder / "bin").string() + ":/usr/bin:/bin",
            "DISPLAY=" + display,
            "QT_QPA_PLATFORM=xcb",
            "LANG=C.UTF-8",
        };
        return variables;
    }

private:
    fs::path m_folder;
};

struct StartTimes {
    double mapped = 0;
    double painted = 0;
    // CPU time of the program's main (GUI) thread until the paint was seen: what the start itself cost,
    // less hidden by other work on the machine than the wall-clock times.
    double guiThreadCpu = 0;
};

// CPU time of a process's main thread so far, in milliseconds (from /proc/PID/schedstat).
double mainThreadCpuMilliseconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    file >> nanoseconds;
    return nanoseconds / 1e6;
}

// Reads a band of a window's pixels across its middle, to tell when a paint changed them: the program
// draws its whole window at once, and the band crosses the sidebar and the page. The server copies them
// into memory shared with us where it can. A whole window's pixels every half millisecond, sent over the
// connection, kept the server from the program's own drawing and delayed the very paint waited for.
class WindowPixels {
public:
    static constexpr unsigned bandHeight = 16;

    WindowPixels(Display* display, Window window) : m_display(display), m_window(window)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes))
            return;
        m_width = static_cast<unsigned>(attributes.width);
        m_height = std::min(bandHeight, static_cast<unsigned>(attributes.height));
        m_top = (attributes.height - static_cast<int>(m_height)) / 2;
        if (!XShmQueryExtension(display))
            return;
        m_image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                                  ZPixmap, nullptr, &m_segment, m_width, m_height);
        if (!m_image)
            return;
        m_segment.shmid = ::shmget(IPC_PRIVATE, static_cast<std::size_t>(m_image->bytes_per_line) * m_height,
                                   IPC_CREAT | 0600);
        void* memory =
            m_segment.shmid < 0 ? reinterpret_cast<void*>(-1) : ::shmat(m_segment.shmid, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) {
            dropShared();
            return;
        }
        m_segment.shmaddr = m_image->data = static_cast<char*>(memory);
        m_segment.readOnly = False;
        m_attached = XShmAttach(display, &m_segment);
        XSync(display, False);
        // Marked for removal now, the segment goes once both sides have detached, even if we crash.
        ::shmctl(m_segment.shmid, IPC_RMID, nullptr);
        if (!m_attached)
            dropShared();
    }
    ~WindowPixels() { dropShared(); }
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // The pixels now; empty when the window is gone or cannot be read.
    std::vector<char> read()
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, m_window, &attributes) || attributes.map_state != IsViewable)
            return {};
        if (m_image) {
            if (!XShmGetImage(m_display, m_window, m_image, 0, m_top, AllPlanes))
                return {};
            return {m_image->data, m_image->data + m_image->bytes_per_line * m_image->height};
        }
        XImage* image = XGetImage(m_display, m_window, 0, m_top, m_width, m_height, AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<char> pixels(image->data, image->data + image->bytes_per_line * image->height);
        XDestroyImage(image);
        return pixels;
    }

private:
    void dropShared()
    {
        if (m_attached) {
            XShmDetach(m_display, &m_segment);
            XSync(m_display, False);
            m_attached = false;
        }
        if (m_segment.shmaddr) {
            ::shmdt(m_segment.shmaddr);
            m_segment.shmaddr = nullptr;
        } else if (m_segment.shmid >= 0) {
            ::shmctl(m_segment.shmid, IPC_RMID, nullptr);
        }
        m_segment.shmid = -1;
        if (m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
            m_image = nullptr;
        }
    }

    Display* m_display;
    Window m_window;
    unsigned m_width = 0;
    unsigned m_height = 0;
    int m_top = 0;
    XShmSegmentInfo m_segment{0, -1, nullptr, False};
    XImage* m_image = nullptr;
    bool m_attached = false;
};

// Starts the program in `bundle` and waits for its main window: mapped, then painted (its pixels
// differ from what the server showed when it was mapped). The program is killed afterwards.
std::optional<StartTimes> startOnce(Display* display, const fs::path& bundle, const ProgramHome& home,
                                    const std::string& displayName)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); // drop what earlier rounds left

    const auto executable = (bundle / "Contents/MacOS/Calmora").string();
    auto variables = home.environment(displayName);
    std::vector<char*> environment;
    for (auto& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(executable.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;

    StartTimes times;
    std::unique_ptr<WindowPixels> window;
    std::vector<char> atMap;
    const auto deadline = start + 30s;
    while (Clock::now() < deadline) {
        if (!window) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect && !window) {
                    times.mapped = millisecondsSince(start);
                    window = std::make_unique<WindowPixels>(display, event.xmap.window);
                }
            }
            if (window)
                atMap = window->read();
            else
                std::this_thread::sleep_for(200us);
            continue;
        }
        const auto now = window->read();
        if (!now.empty() && now != atMap) {
            times.painted = millisecondsSince(start);
            times.guiThreadCpu = mainThreadCpuMilliseconds(pid);
            break;
        }
        std::this_thread::sleep_for(500us);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    XSelectInput(display, root, NoEventMask);
    if (times.painted == 0)
        return std::nullopt;
    return times;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void runWindowRounds(const Options& options)
{
    // No window manager: a program's main window is mapped as a child of the root, where it is seen.
    test::XServer server("1600x1000x24");
    const char* displayVariable = std::getenv("DISPLAY");
    Display* display = server.ready() ? XOpenDisplay(nullptr) : nullptr;
    if (!display) {
        std::printf("window: no X server of our own\n");
        return;
    }
    const std::string displayName = displayVariable;
    struct Program {
        std::string name;
        fs::path bundle;
        std::unique_ptr<ProgramHome> home;
        std::vector<double> mapped, painted, guiThreadCpu;
        std::optional<StartTimes> first;
    };
    std::vector<Program> programs;
    programs.push_back({"built", kBundle, std::make_unique<ProgramHome>("built"), {}, {}, {}, {}});
    if (options.peer)
        programs.push_back({"peer", *options.peer, std::make_unique<ProgramHome>("peer"), {}, {}, {}, {}});

    std::printf("window: load average before %s\n", loadAverage().c_str());
    // The first start installs the helper (and fills the font cache); every later one is a second start.
    for (auto& program : programs)
        program.first = startOnce(display, program.bundle, *program.home, displayName);
    for (int round = 0; round < options.rounds; ++round) {
        for (auto& program : programs) {
            if (const auto times = startOnce(display, program.bundle, *program.home, displayName)) {
                program.mapped.push_back(times->mapped);
                program.painted.push_back(times->painted);
                program.guiThreadCpu.push_back(times->guiThreadCpu);
            }
        }
    }
    for (const auto& program : programs) {
        std::printf("window %-5s %s\n", program.name.c_str(), program.bundle.c_str());
        if (program.first)
            std::printf("  first start:  mapped %6.1f ms  shown %6.1f ms\n", program.first->mapped,
                        program.first->painted);
        std::printf(
            "  second start: mapped %6.1f ms  shown %6.1f ms  GUI thread CPU %6.1f ms  (median of %zu)\n",
            median(program.mapped), median(program.painted), median(program.guiThreadCpu),
            program.painted.size());
    }
    if (programs.size() == 2 && median(programs[1].painted) > 0)
        std::printf("second start, built / peer: window shown %.2f, GUI thread CPU %.2f\n",
                    median(programs[0].painted) / median(programs[1].painted),
                    median(programs[0].guiThreadCpu) / median(programs[1].guiThreadCpu));
    std::printf("window: load average after %s\n", loadAverage().c_str());
    XCloseDisplay(display);
}

// Keeps the lines the helper check prints out of the benchmark's report while it lives.
class QuietOutput {
public:
    QuietOutput() : m_previous(std::cout.rdbuf(&m_discard)) {}
    ~QuietOutput() { std::cout.rdbuf(m_previous); }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    struct Discard : std::streambuf {
        int overflow(int c) override { return c; }
    } m_discard;
    std::streambuf* m_previous;
};

// A home where the bundle's helper is already installed, as on a second start.
class CheckHome {
public:
    CheckHome()
    {
        m_folder = fs::temp_directory_path() / ("calmora-check-" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "run");
        fs::permissions(m_folder / "run", fs::perms::owner_all);
        writeFile(m_folder / "bin/systemctl", "#!/bin/sh\nexit 0\n");
        fs::permissions(m_folder / "bin/systemctl", fs::perms::owner_all);
        ::setenv("HOME", m_folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_folder / "run").c_str(), 1);
        ::setenv("PATH", ((m_folder / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        QuietOutput quiet;
        HelperManager(kBundle, std::make_shared<platform::SystemctlServiceManager>()).checkHelper();
    }
    ~CheckHome()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

private:
    fs::path m_folder;
};

CheckHome& checkHome()
{
    static CheckHome home;
    return home;
}

// The two checks of one start as the program runs them (the window's, then the launch's), on a start
// after another in the same session: the digests kept by the start before are still good.
void BM_HelperChecksOfASecondStart(benchmark::State& state)
{
    checkHome();
    QuietOutput quiet;
    for (auto _ : state) {
        HelperManager manager(kBundle, std::make_shared<platform::SystemctlServiceManager>());
        manager.checkHelper();
        manager.checkHelper();
    }
}
BENCHMARK(BM_HelperChecksOfASecondStart)->Unit(benchmark::kMillisecond);

// The same on the first start after a login, when no digests are kept: each executable is read once.
void BM_HelperChecksOfAFirstStartOfTheSession(benchmark::State& state)
{
    checkHome();
    QuietOutput quiet;
    const auto kept = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "calmora/helperDigests.json";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(kept);
        state.ResumeTiming();
        HelperManager manager(kBundle, std::make_shared<platform::SystemctlServiceManager>());
        manager.checkHelper();
        manager.checkHelper();
    }
}
BENCHMARK(BM_HelperChecksOfAFirstStartOfTheSession)->Unit(benchmark::kMillisecond);

// The same two checks answering every question afresh: both executables digested on each of the two
// asks of a check.
void BM_HelperChecksDigestingEveryAsk(benchmark::State& state)
{
    checkHome();
    const auto installed = HelperManager::installedExecutablePath();
    const auto bundled = HelperManager(kBundle, nullptr).bundledExecutablePath();
    for (auto _ : state) {
        for (int check = 0; check < 2; ++check) {
            for (int ask = 0; ask < 2; ++ask) {
                benchmark::DoNotOptimize(HelperManager::fileMD5(installed));
                benchmark::DoNotOptimize(HelperManager::fileMD5(bundled));
            }
        }
        HelperManager::isAgentPlistMissing();
    }
}
BENCHMARK(BM_HelperChecksDigestingEveryAsk)->Unit(benchmark::kMillisecond);

Options takeOptions(int& argc, char** argv)
{
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument(argv[i]);
        if (argument.starts_with("--rounds="))
            options.rounds = std::max(1, std::atoi(argument.c_str() + 9));
        else if (argument.starts_with("--peer="))
            options.peer = fs::path(argument.substr(7));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = takeOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    runWindowRounds(options);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
