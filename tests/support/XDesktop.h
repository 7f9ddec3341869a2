#pragma once

// A desktop of the test's own: an X server (Xvfb) with a window manager (openbox), installed
// applications made from copies of small system programs, and windows that belong to their processes.
#include "blocklists/AppListQuery.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace calmora::test {

using namespace std::chrono_literals;

// A child process, killed and reaped when the object goes.
class Child {
public:
    explicit Child(std::vector<std::string> argv, int displayFd = -1) { start(argv.at(0), argv, displayFd); }
    // Runs `program` with `argv`, whose first element the program sees as its own name.
    Child(const std::string& program, std::vector<std::string> argv) { start(program, argv, -1); }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

private:
    void start(const std::string& program, std::vector<std::string> argv, int displayFd)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (displayFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
        std::vector<char*> pointers;
        for (auto& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        if (posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, pointers.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    pid_t m_pid = -1;
};

// An X server of our own, so the test needs nothing from the session it runs in.
class XServer {
public:
    // `screen`: WIDTHxHEIGHTxDEPTH.
    explicit XServer(const std::string& screen = "800x600x24")
    {
        int report[2];
        if (::pipe(report) != 0)
            return;
        m_server = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
            report[1]);
        ::close(report[1]);
        std::string number;
        char c;
        while (::read(report[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        ::close(report[0]);
        if (!number.empty())
            m_display.emplace("DISPLAY", ":" + number);
    }
    bool ready() const { return m_display.has_value(); }

private:
    std::unique_ptr<Child> m_server;
    std::optional<test::ScopedEnv> m_display;
};

inline bool hasProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &remaining, &data) == Success &&
                       type != None;
    if (data)
        XFree(data);
    return found;
}

inline bool isViewable(Display* display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

inline void waitUntilViewable(Display* display, Window window, bool viewable)
{
    eventually([&] { return isViewable(display, window) == viewable; });
}

// The window manager's client window that says it belongs to `pid` (_NET_WM_PID), or 0.
inline Window clientWindowOf(Display* display, pid_t pid)
{
    const auto property = [display](Window window, const char* name, unsigned long length,
                                    std::vector<unsigned long>& values) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        values.clear();
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0,
                               static_cast<long>(length), False, AnyPropertyType, &type, &format, &count,
                               &remaining, &data) == Success &&
            format == 32 && data) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            values.assign(items, items + count);
        }
        if (data)
            XFree(data);
    };
    std::vector<unsigned long> clients, owner;
    property(DefaultRootWindow(display), "_NET_CLIENT_LIST", 4096, clients);
    for (const auto client : clients) {
        property(client, "_NET_WM_PID", 1, owner);
        if (!owner.empty() && owner.front() == static_cast<unsigned long>(pid))
            return client;
    }
    return 0;
}

// Starts openbox on the display, and returns once it manages the windows mapped from then on; nothing when
// it has not taken over within the wait bound.
inline std::unique_ptr<Child> startWindowManager(Display* display)
{
    auto windowManager = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"});
    // The window manager has taken over once it announces itself on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    if (!eventually([&] { return hasProperty(display, DefaultRootWindow(display), check); }))
        return nullptr;
    // It announces itself before it manages windows: a program mapping its window in between (one
    // that maps it only once) would stay out of the client list. Wait until a window of ours is listed.
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    const auto listed = [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display, DefaultRootWindow(display),
                               XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW,
                               &type, &format, &count, &remaining, &data) == Success &&
            format == 32 && data) {
            const auto* windows = reinterpret_cast<const unsigned long*>(data);
            found = std::find(windows, windows + count, probe) != windows + count;
        }
        if (data)
            XFree(data);
        return found;
    };
    // Mapped again until it is, each time after a longer wait: a busy window manager still handling one map
    // is not made to start over at a fixed pace.
    const auto deadline = std::chrono::steady_clock::now() + waitBound(60s);
    bool manages = false;
    for (auto wait = std::chrono::milliseconds(500); !manages && std::chrono::steady_clock::now() < deadline;
         wait = std::min(wait * 2, std::chrono::milliseconds(8000))) {
        XUnmapWindow(display, probe);
        XMapWindow(display, probe);
        XSync(display, False);
        manages = eventually(listed, wait);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    eventually([&] { return !listed(); });
    if (!manages)
        return nullptr;
    return windowManager;
}

// A mapped top-level window that says it belongs to `pid`, once the window manager shows it.
inline Window openWindowFor(Display* display, pid_t pid)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
    const unsigned long value = static_cast<unsigned long>(pid);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    // The window manager manages it (startWindowManager() saw to that): mapped once, it shows.
    XMapWindow(display, window);
    XSync(display, False);
    waitUntilViewable(display, window, true);
    return window;
}

class XDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new XServer();
        ASSERT_TRUE(server->ready()) << "Xvfb did not start";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        windowManager = startWindowManager(display).release();
        ASSERT_NE(windowManager, nullptr) << "openbox did not start";
    }
    static void TearDownTestSuite()
    {
        if (display)
            XCloseDisplay(display);
        delete windowManager;
        delete server;
    }

    void SetUp() override
    {
        // Installed applications: a fake one, and a browser that is a desktop entry too.
        fakeApp = programs.path() / "fakeapp";
        browser = programs.path() / "chromium";
        tool = programs.path() / "clitool";
        for (const auto& program : {fakeApp, browser, tool})
            std::filesystem::copy_file("/bin/sleep", program);
        writeEntry("fakeapp", "FakeApp", fakeApp);
        writeEntry("chromium", "Chromium", browser);
        AppListQuery::clearShared();
    }

    void writeEntry(const std::string& file, const std::string& name, const std::filesystem::path& program,
                    const std::string& arguments = "")
    {
        test::writeFile(home.dataHome() / "applications" / (file + ".desktop"),
                        "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + program.string() +
                            arguments + " %U\nCategories=Utility;\n");
    }

    // A mapped top-level window that says it belongs to `pid`, once the window manager shows it.
    Window openWindowFor(pid_t pid) { return test::openWindowFor(display, pid); }
    static bool isViewable(Window window) { return test::isViewable(display, window); }
    static void waitUntilViewable(Window window, bool viewable)
    {
        test::waitUntilViewable(display, window, viewable);
    }

    std::string ocLog() const
    {
        const auto path = home.baseFolder() / "log" / "oc.log";
        return std::filesystem::exists(path) ? test::readFile(path) : std::string{};
    }

    static inline XServer* server = nullptr;
    static inline Child* windowManager = nullptr;
    static inline Display* display = nullptr;
    test::TempHome home;
    test::TempDir programs;
    std::filesystem::path fakeApp, browser, tool;
};

} // namespace calmora::test
