// Window control on a real X server (Xvfb, started here) with a real window manager.
#include "platform/desktop/X11WindowControl.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/XDesktop.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace calmora;
using namespace std::chrono_literals;

namespace {

using test::Child;
using test::XServer;

// Gives each test its own X server with a window manager on it. Members are destroyed in reverse
// order, so `server` stands first to outlive the window manager, and TearDown() closes the
// connection before either goes.
class X11WindowControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be ready first: a null name makes XOpenDisplay() connect to the
        // display that DISPLAY names.
        ASSERT_TRUE(server.ready()) << "Xvfb did not start";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        windowManager = test::startWindowManager(display);
        ASSERT_NE(windowManager, nullptr) << "openbox did not start";
    }
    void TearDown() override
    {
        // TearDown() runs even when an assertion ended SetUp() early, and then there may be no
        // connection to close.
        if (display)
            XCloseDisplay(display);
    }

    // A mapped top-level window that says it belongs to `pid` (or to no process), once the window
    // manager shows it.
    Window openWindowFor(std::optional<pid_t> pid)
    {
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
        // Set before the window is mapped, so that it never shows without its owner.
        if (pid)
            setProcess(window, *pid);
        // The window manager manages it (startWindowManager() saw to that): mapped once, it shows.
        XMapWindow(display, window);
        // XSync() only makes sure the server has handled the request. With a window manager
        // running, mapping is passed on to it, so the window may show later and has to be waited
        // for.
        XSync(display, False);
        waitUntilViewable(window, true);
        return window;
    }

    void setProcess(Window window, pid_t pid)
    {
        // Xlib takes 32-bit property items as an array of longs, even where a long has 64 bits.
        // Passing the address of a pid_t would make it read past the value.
        const unsigned long value = static_cast<unsigned long>(pid);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        // Requests are buffered on this connection. Without the sync, a reader on another
        // connection could look before the property is there.
        XSync(display, False);
    }

    bool isViewable(Window window)
    {
        XWindowAttributes attributes{};
        // IsViewable also needs every ancestor to be mapped, so a window whose frame alone was
        // unmapped counts as hidden.
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }
    void waitUntilViewable(Window window, bool viewable)
    {
        test::waitUntilViewable(display, window, viewable);
    }

    XServer server;
    Display* display = nullptr;
    std::unique_ptr<Child> windowManager;
};

TEST_F(X11WindowControlTest, HidesEveryVisibleWindowOfTheProcessAndNoOther)
{
    // These ids are only values written into the window property; the test starts no processes for
    // them.
    constexpr pid_t kProcess = 4242;
    constexpr pid_t kOther = 4343;
    const Window first = openWindowFor(kProcess);
    const Window second = openWindowFor(kProcess);
    const Window other = openWindowFor(kOther);
    ASSERT_TRUE(isViewable(first) && isViewable(second) && isViewable(other));

    std::vector<std::string> reports;
    platform::X11WindowControl control([&](const std::string& line) { reports.push_back(line); });
    ASSERT_TRUE(control.hasDisplay());
    // The window manager lists a window a moment after it shows it.
    const std::vector<pid_t> owners{kProcess, kOther};
    // The result is not needed: if the wait runs out, the comparison below fails and prints the
    // list that was found. Two windows of 4242 and one of 4343 must give {4242, 4343}, each owner
    // once.
    test::eventually([&] { return control.windowOwners() == owners; });
    EXPECT_EQ(control.windowOwners(), owners);
    EXPECT_TRUE(control.isProcessVisible(kProcess));
    EXPECT_FALSE(control.isProcessVisible(4444));
    EXPECT_TRUE(control.hideProcess(kProcess));
    waitUntilViewable(first, false);
    waitUntilViewable(second, false);
    EXPECT_FALSE(isViewable(first)) << "the window is iconified";
    EXPECT_FALSE(isViewable(second));
    EXPECT_TRUE(isViewable(other));
    EXPECT_FALSE(control.isProcessVisible(kProcess));
    // Both windows are iconified by now. The return value tells whether a window was hidden, not
    // whether the process has windows.
    EXPECT_FALSE(control.hideProcess(kProcess)) << "nothing left to hide";
    EXPECT_EQ(control.windowOwners(), (std::vector<pid_t>{kProcess, kOther}))
        << "iconified windows stay listed";
    EXPECT_TRUE(reports.empty());
}

TEST_F(X11WindowControlTest, AWindowWithoutAProcessPropertyBelongsToTheProcessOfItsConnection)
{
    // Made through this test's own connection, without _NET_WM_PID.
    const Window window = openWindowFor(std::nullopt);
    ASSERT_TRUE(isViewable(window));
    platform::X11WindowControl control({});
    // The window manager lists a window a moment after it shows it.
    const std::vector<pid_t> owners{::getpid()};
    test::eventually([&] { return control.windowOwners() == owners; });
    EXPECT_EQ(control.windowOwners(), owners);
    // The window was traced to this process through its connection, so it must not also be listed
    // as having no owner.
    EXPECT_TRUE(control.unownedWindows().empty());
    EXPECT_TRUE(control.isProcessVisible(::getpid()));
    EXPECT_TRUE(control.hideProcess(::getpid()));
    waitUntilViewable(window, false);
    EXPECT_FALSE(isViewable(window));
}

TEST(X11WindowControl, WithoutAWindowManagerThereIsNoClientListAndTopLevelWindowsCount)
{
    XServer server;
    ASSERT_TRUE(server.ready()) << "Xvfb did not start";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    constexpr pid_t kProcess = 4646;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
    const unsigned long value = kProcess;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XMapWindow(display, window);
    // No window manager is there to take over the mapping, so the window is already mapped when
    // this returns and no wait is needed.
    XSync(display, False);

    platform::X11WindowControl control({});
    // No value means that there is no client list to read, which differs from an empty list. The
    // visibility check and the hiding below have to work without one.
    EXPECT_EQ(control.windowOwners(), std::nullopt);
    EXPECT_TRUE(control.isProcessVisible(kProcess));
    EXPECT_TRUE(control.hideProcess(kProcess));
    XCloseDisplay(display);
}

TEST(X11WindowControl, WithoutADisplayNothingIsVisibleAndThatIsSaidOnce)
{
    std::vector<std::string> reports;
    // The display is named outright, so the test does not depend on what DISPLAY holds.
    platform::X11WindowControl control([&](const std::string& line) { reports.push_back(line); }, ":987654");
    EXPECT_FALSE(control.hasDisplay());
    EXPECT_FALSE(control.isProcessVisible(::getpid()));
    EXPECT_FALSE(control.hideProcess(::getpid()));
    EXPECT_EQ(control.windowOwners(), std::nullopt);
    // The constructor and the four questions after it all meet the missing display, yet only one
    // line may be reported.
    EXPECT_EQ(reports.size(), 1u);
}

} // namespace
