#include "platform/desktop/X11WindowControl.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

namespace calmora::platform {

namespace {

// Windows come and go while we look at them; a vanished window must not end the program, which is
// what Xlib's default error handler does.
int ignoreXError(::Display*, XErrorEvent*)
{
    return 0;
}

// A lost server connection is handled per display (see the exit handler below); the default handler
// would end the program before that handler runs.
int ignoreXIOError(::Display*)
{
    return 0;
}

void installErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(ignoreXError);
        XSetIOErrorHandler(ignoreXIOError);
    });
}

} // namespace

struct X11WindowControl::Display {
    ::Display* display = nullptr;
    Atom clientList = None;
    Atom wmPid = None;
    // Set when the connection to the server broke (the session ended); from then on nothing is visible.
    std::atomic<bool> lost{false};
    ~Display()
    {
        if (display)
            XCloseDisplay(display);
    }
};

X11WindowControl::X11WindowControl(Reporter report, std::optional<std::string> displayName)
{
    installErrorHandler();
    ::Display* display = XOpenDisplay(displayName ? displayName->c_str() : nullptr);
    if (!display) {
        if (report)
            report("No X display: applications cannot be shown or hidden");
        return;
    }
    m_display = std::make_unique<Display>();
    m_display->display = display;
    // Xlib ends the program when the server goes away unless this handler returns instead.
    XSetIOErrorExitHandler(
        display, [](::Display*, void* state) { static_cast<Display*>(state)->lost = true; }, m_display.get());
    m_display->clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    m_display->wmPid = XInternAtom(display, "_NET_WM_PID", False);
}

X11WindowControl::~X11WindowControl() = default;

bool X11WindowControl::hasDisplay() const
{
    return m_display != nullptr;
}

std::vector<unsigned long> X11WindowControl::viewableWindowsOf(pid_t pid)
{
    std::vector<unsigned long> result;
    if (!m_display || m_display->lost)
        return result;
    ::Display* display = m_display->display;
    const Window root = DefaultRootWindow(display);

    // The window manager's list of client windows; without one, the root's children and theirs
    // (clients inside reparenting frames).
    std::vector<Window> candidates;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, m_display->clientList, 0, 1 << 16, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        data && type == XA_WINDOW && format == 32) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        candidates.assign(windows, windows + count);
    } else {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount) && children) {
            for (unsigned int index = 0; index < childCount; ++index) {
                candidates.push_back(children[index]);
                Window* inner = nullptr;
                unsigned int innerCount = 0;
                if (XQueryTree(display, children[index], &rootReturn, &parent, &inner, &innerCount) &&
                    inner) {
                    candidates.insert(candidates.end(), inner, inner + innerCount);
                    XFree(inner);
                }
            }
            XFree(children);
        }
    }
    if (data)
        XFree(data);

    for (const Window window : candidates) {
        unsigned char* pidData = nullptr;
        if (XGetWindowProperty(display, window, m_display->wmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &remaining, &pidData) != Success ||
            !pidData) {
            continue;
        }
        const bool ours = type == XA_CARDINAL && format == 32 && count == 1 &&
                          static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(pidData)) == pid;
        XFree(pidData);
        if (!ours)
            continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            result.push_back(window);
    }
    return result;
}

bool X11WindowControl::isProcessVisible(pid_t pid)
{
    std::lock_guard lock(m_mutex);
    return !viewableWindowsOf(pid).empty();
}

bool X11WindowControl::hideProcess(pid_t pid)
{
    std::lock_guard lock(m_mutex);
    const auto windows = viewableWindowsOf(pid);
    if (windows.empty())
        return false;
    bool allRequested = true;
    if (m_display->lost)
        return false;
    for (const auto window : windows)
        allRequested = XIconifyWindow(m_display->display, window, DefaultScreen(m_display->display)) != 0 &&
                       allRequested;
    XSync(m_display->display, False);
    return allRequested;
}

} // namespace calmora::platform
