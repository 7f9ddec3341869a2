// A later start of the built desktop program, plain or with a calmora: link, brings the running one's
// window to the front on a desktop of the test's own (Xvfb with openbox), even after another window took
// the focus. The running program starts its helper itself in the temporary home; the test ends both.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would break other headers.
#include "support/XDesktop.h"

namespace calmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProgram = fs::path(CALMORA_BUNDLE_DIR) / "Contents/MacOS/Calmora";

// The window the window manager says is active (_NET_ACTIVE_WINDOW), or 0.
Window activeWindow(Display* display)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && count == 1)
        active = *reinterpret_cast<const Window*>(data);
    if (data)
        XFree(data);
    return active;
}

// Runs the program with `arguments` until it ends; its exit status, -1 when it did not end in time.
int runToEnd(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), kProgram.string());
    test::Child later(arguments);
    int status = 0;
    if (!test::eventually([&] { return ::waitpid(later.pid(), &status, WNOHANG) == later.pid(); }, 60s))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LaterStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready()) << "Xvfb did not start";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        windowManager = test::startWindowManager(display);
        ASSERT_NE(windowManager, nullptr) << "openbox did not start";
    }
    void TearDown() override
    {
        running.reset();
        // The helper that the program started directly (no systemd in the temporary home).
        std::ifstream pidFile(home.runtimeDir() / "calmora/com.calmora.CalmoraHelper.pid");
        if (pid_t helper = 0; pidFile >> helper && helper > 0)
            ::kill(helper, SIGKILL);
        windowManager.reset();
        if (display)
            XCloseDisplay(display);
    }

    // The X server's time now: the time of a property change of our own.
    Time serverTime()
    {
        XSelectInput(display, other, PropertyChangeMask);
        XChangeProperty(display, other, XInternAtom(display, "CALMORA_TEST_TIME", False), XA_CARDINAL, 32,
                        PropModeAppend, nullptr, 0);
        XEvent changed{};
        XWindowEvent(display, other, PropertyChangeMask, &changed);
        return changed.xproperty.time;
    }

    // Another program's window takes the focus, as a person's click on it gives it: the window manager
    // then holds it for the newer input.
    void focusAnotherWindow()
    {
        if (!other)
            other = test::openWindowFor(display, ::getpid());
        const unsigned long now = serverTime();
        XChangeProperty(display, other, XInternAtom(display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&now), 1);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = other;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = static_cast<long>(now);
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
        ASSERT_TRUE(test::eventually([&] { return activeWindow(display) == other; }));
    }

    test::TempHome home;
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    test::ScopedEnv platform{"QT_QPA_PLATFORM", "xcb"};
    test::XServer server;
    Display* display = nullptr;
    std::unique_ptr<test::Child> windowManager;
    std::unique_ptr<test::Child> running;
    Window other = 0;
};

TEST_F(LaterStartTest, ALinkOrAPlainStartBringsTheWindowForward)
{
    running = std::make_unique<test::Child>(std::vector<std::string>{kProgram.string()});
    Window calmora = 0;
    ASSERT_TRUE(test::eventually([&] {
        calmora = test::clientWindowOf(display, running->pid());
        return calmora != 0 && test::isViewable(display, calmora);
    })) << "the program's window did not appear";

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    for (const Case& example : {Case{"a link", {"calmora://open"}}, Case{"a plain start", {}}}) {
        SCOPED_TRACE(example.name);
        focusAnotherWindow();
        ASSERT_EQ(runToEnd(example.arguments), 0);
        EXPECT_TRUE(test::eventually([&] { return activeWindow(display) == calmora; }))
            << "active: " << activeWindow(display) << ", the program's window: " << calmora;
    }
}

} // namespace
} // namespace calmora
