#include "platform/desktop/X11WindowControl.h"

#include "platform/SharedInstance.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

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
    // The process of each listed client window met so far (windows that name none are left out).
    std::unordered_map<unsigned long, pid_t> pidOfWindow;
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

namespace {

SharedInstance<X11WindowControl>& sharedControl()
{
    static SharedInstance<X11WindowControl> slot;
    return slot;
}

} // namespace

std::shared_ptr<X11WindowControl> X11WindowControl::shared(Reporter report)
{
    return sharedControl().getOrMake([&] { return std::make_shared<X11WindowControl>(std::move(report)); });
}

void X11WindowControl::setShared(std::shared_ptr<X11WindowControl> control)
{
    sharedControl().set(std::move(control));
}

bool X11WindowControl::hasDisplay() const
{
    return m_display != nullptr;
}

namespace {

// The 32-bit items of a window's property of `type` (Xlib hands them over as longs); nothing when the
// window has no such property.
std::optional<std::vector<unsigned long>> propertyItems(::Display* display, Window window, Atom property,
                                                        Atom type, long maxItems)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actualType, &format, &count,
                           &remaining, &data) != Success)
        return std::nullopt;
    std::optional<std::vector<unsigned long>> items;
    if (data && actualType == type && format == 32) {
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        items.emplace(first, first + count);
    }
    if (data)
        XFree(data);
    return items;
}

} // namespace

std::optional<pid_t> X11WindowControl::windowPid(unsigned long window)
{
    const auto items = propertyItems(m_display->display, window, m_display->wmPid, XA_CARDINAL, 1);
    if (!items || items->size() != 1)
        return std::nullopt;
    return static_cast<pid_t>(items->front());
}

std::optional<std::vector<std::pair<unsigned long, pid_t>>> X11WindowControl::clientWindows()
{
    if (!m_display || m_display->lost)
        return std::nullopt;
    ::Display* display = m_display->display;
    const auto windows =
        propertyItems(display, DefaultRootWindow(display), m_display->clientList, XA_WINDOW, 1 << 16);
    if (!windows) {
        m_display->pidOfWindow.clear();
        return std::nullopt;
    }

    // A client sets its window's process before the window manager lists it, so each listed window is
    // asked once; a window that names no process yet is asked again on the next call.
    std::unordered_map<unsigned long, pid_t> known;
    known.reserve(windows->size());
    std::vector<std::pair<unsigned long, pid_t>> result;
    result.reserve(windows->size());
    for (const Window window : *windows) {
        std::optional<pid_t> pid;
        if (const auto found = m_display->pidOfWindow.find(window); found != m_display->pidOfWindow.end())
            pid = found->second;
        else
            pid = windowPid(window);
        if (!pid)
            continue;
        known.emplace(window, *pid);
        result.emplace_back(window, *pid);
    }
    m_display->pidOfWindow = std::move(known);
    return result;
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
    if (const auto clients = clientWindows()) {
        for (const auto& [window, owner] : *clients) {
            if (owner == pid)
                candidates.push_back(window);
        }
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
        std::erase_if(candidates, [&](Window window) { return windowPid(window) != pid; });
    }

    for (const Window window : candidates) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            result.push_back(window);
    }
    return result;
}

std::optional<std::vector<pid_t>> X11WindowControl::windowOwners()
{
    std::lock_guard lock(m_mutex);
    auto clients = clientWindows();
    if (!clients)
        return std::nullopt;
    std::vector<pid_t> owners;
    owners.reserve(clients->size());
    for (const auto& entry : *clients)
        owners.push_back(entry.second);
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    return owners;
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
