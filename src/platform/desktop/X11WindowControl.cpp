#include "platform/desktop/X11WindowControl.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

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
    // Whether the server tells which process a client connection belongs to (X-Resource 1.2).
    bool hasClientIds = false;
    // What is known of each window of the last client list: its process, or its title when no
    // process was found. Asked once per window; a window that leaves the list is forgotten.
    std::unordered_map<unsigned long, WindowOwner> ownerOfWindow;
    // The client list as last read, in its order.
    std::optional<std::vector<unsigned long>> listed;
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
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    m_display->hasClientIds = XResQueryExtension(display, &eventBase, &errorBase) &&
                              XResQueryVersion(display, &major, &minor) &&
                              (major > 1 || (major == 1 && minor >= 2));
}

X11WindowControl::~X11WindowControl() = default;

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

std::optional<pid_t> X11WindowControl::clientPid(unsigned long window)
{
    if (!m_display->hasClientIds)
        return std::nullopt;
    // Any resource of a client names the client: the server answers with the process on the other end
    // of its connection, for local clients only.
    XResClientIdSpec client{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(m_display->display, 1, &client, &count, &values) != Success)
        return std::nullopt;
    std::optional<pid_t> pid;
    for (long index = 0; index < count && !pid; ++index) {
        if (const pid_t found = XResGetClientPid(&values[index]); found > 0)
            pid = found;
    }
    XResClientIdsDestroy(count, values);
    return pid;
}

X11WindowControl::WindowOwner X11WindowControl::ownerOf(unsigned long window)
{
    WindowOwner owner;
    owner.pid = windowPid(window);
    if (!owner.pid)
        owner.pid = clientPid(window);
    if (!owner.pid) {
        char* name = nullptr;
        if (XFetchName(m_display->display, window, &name) && name)
            owner.title = name;
        if (name)
            XFree(name);
    }
    return owner;
}

void X11WindowControl::readClientList()
{
    if (!m_display || m_display->lost)
        return;
    ::Display* display = m_display->display;
    // The one request of an ordinary call: what is known of each window is kept while it stays listed.
    m_display->listed =
        propertyItems(display, DefaultRootWindow(display), m_display->clientList, XA_WINDOW, 1 << 16);
    if (!m_display->listed) {
        m_display->ownerOfWindow.clear();
        return;
    }
    // A client names its window's process before the window manager lists it, and the connection's
    // process does not change: each listed window is asked once.
    std::unordered_map<unsigned long, WindowOwner> known;
    known.reserve(m_display->listed->size());
    for (const Window window : *m_display->listed) {
        const auto found = m_display->ownerOfWindow.find(window);
        known.emplace(window, found != m_display->ownerOfWindow.end() ? found->second : ownerOf(window));
    }
    m_display->ownerOfWindow = std::move(known);
}

std::optional<std::vector<std::pair<unsigned long, pid_t>>> X11WindowControl::clientWindows(bool readAgain)
{
    if (!m_display || m_display->lost)
        return std::nullopt;
    if (readAgain || !m_display->listed)
        readClientList();
    if (!m_display->listed)
        return std::nullopt;
    std::vector<std::pair<unsigned long, pid_t>> result;
    result.reserve(m_display->listed->size());
    for (const Window window : *m_display->listed) {
        if (const auto& owner = m_display->ownerOfWindow[window]; owner.pid)
            result.emplace_back(window, *owner.pid);
    }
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
    if (const auto clients = clientWindows(false)) {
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
    auto clients = clientWindows(true);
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

std::vector<WindowControl::UnownedWindow> X11WindowControl::unownedWindows()
{
    std::lock_guard lock(m_mutex);
    std::vector<UnownedWindow> unowned;
    if (!m_display || !m_display->listed)
        return unowned;
    for (const Window window : *m_display->listed) {
        if (const auto& owner = m_display->ownerOfWindow[window]; !owner.pid)
            unowned.push_back({window, owner.title});
    }
    return unowned;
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
