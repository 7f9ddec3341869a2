#include "platform/DevToolsBrowserTabs.h"

#include "platform/BoundedJson.h"
#include "platform/BrowserPrograms.h"
#include "platform/BrowserStartWatch.h"
#include "platform/DevToolsRequests.h"
#include "platform/DevToolsTabWatch.h"
#include "platform/Files.h"
#include "platform/FreedMemory.h"
#include "platform/LoopbackListeners.h"
#include "platform/PageInPlace.h"
#include "platform/ProcessList.h"
#include "platform/Utf8Text.h"

#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace calmora::platform {

namespace {

using namespace devtools;

std::optional<std::uint16_t> portFromText(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Where a browser's main process tells its debugging port: a port above 0 on its command line, else the
// port file in its profile folder (a --user-data-dir).
struct PortSource {
    std::optional<std::uint16_t> port;
    std::optional<std::filesystem::path> profileFolder;
};

PortSource portSourceOfMain(const std::vector<std::string>& mainArguments)
{
    if (const auto port = browserOption(mainArguments, "--remote-debugging-port")) {
        if (const auto value = portFromText(*port))
            return {value, std::nullopt};
    }
    const auto folder = browserOption(mainArguments, "--user-data-dir");
    if (!folder || folder->empty())
        return {};
    return {std::nullopt, std::filesystem::path(*folder)};
}

std::optional<std::filesystem::path> portFolderOfMain(const std::vector<std::string>& mainArguments)
{
    if (browserOption(mainArguments, "--remote-debugging-port") != "0")
        return std::nullopt;
    return portSourceOfMain(mainArguments).profileFolder;
}

// A DevToolsActivePort file holds the port and the path of the browser's channel, some 60 bytes.
constexpr std::size_t kPortFileLimit = 512;

// Why a port file was refused for what it is, as readStoredFile() tells it.
std::string refusalReason(const std::error_code& error)
{
    if (error == std::errc::too_many_symbolic_link_levels)
        return "it is a link";
    if (error == StoredFileError::notRegular)
        return "it is not a regular file";
    if (error == StoredFileError::foreignOwner)
        return "it belongs to another user";
    if (error == StoredFileError::tooLarge)
        return "it is larger than a port file";
    return error.message();
}

} // namespace

std::optional<std::uint16_t> DevToolsBrowserTabs::debuggingPortOfProcess(std::vector<std::string> arguments)
{
    const auto main = browserMainProcessArguments(std::move(arguments));
    if (!main)
        return std::nullopt;
    const auto source = portSourceOfMain(*main);
    return source.profileFolder ? activePortInProfile(*source.profileFolder) : source.port;
}

std::optional<std::filesystem::path>
DevToolsBrowserTabs::portFolderOfProcess(std::vector<std::string> arguments)
{
    const auto main = browserMainProcessArguments(std::move(arguments));
    return main ? portFolderOfMain(*main) : std::nullopt;
}

namespace {

std::filesystem::path configHome()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".config";
}

// The most recently active page of a /json/list answer (the browser lists them by activity).
std::optional<BrowserTab> frontPage(const nlohmann::json& targets, std::uint16_t port)
{
    if (!targets.is_array())
        return std::nullopt;
    for (const auto& target : targets) {
        if (!target.is_object() || target.value("type", std::string()) != "page")
            continue;
        BrowserTab tab;
        tab.url = target.value("url", std::string());
        tab.targetId = target.value("id", std::string());
        tab.port = port;
        tab.webSocketPath = channelPath(target.value("webSocketDebuggerUrl", std::string()),
                                        "/devtools/page/" + tab.targetId);
        return tab;
    }
    return std::nullopt;
}

} // namespace

DevToolsBrowserTabs::Options DevToolsBrowserTabs::defaultOptions()
{
    const auto config = configHome();
    Options options;
    options.profileFolders["Google Chrome"] = {config / "chromium", config / "google-chrome",
                                               config / "google-chrome-beta",
                                               config / "google-chrome-unstable"};
    options.profileFolders["Microsoft Edge"] = {config / "microsoft-edge", config / "microsoft-edge-beta",
                                                config / "microsoft-edge-dev"};
    options.programs = browserProgramFiles();
    return options;
}

DevToolsBrowserTabs::DevToolsBrowserTabs(Options options)
    : m_options(std::move(options)), m_processes(m_options.rescanInterval)
{
}

DevToolsBrowserTabs::ActivePortFile
DevToolsBrowserTabs::readActivePortFile(const std::filesystem::path& profileFolder)
{
    // Never a blocking open or read, nor one without end: see readStoredFile().
    std::error_code error;
    const auto text = readStoredFile(profileFolder / "DevToolsActivePort", error, kPortFileLimit);
    if (!text) {
        if (isRefusedForWhatItIs(error))
            return {std::nullopt, refusalReason(error)};
        return {};
    }
    return {portFromText(std::string_view(*text).substr(0, text->find('\n'))), std::nullopt};
}

std::optional<std::uint16_t>
DevToolsBrowserTabs::activePortInProfile(const std::filesystem::path& profileFolder)
{
    return readActivePortFile(profileFolder).port;
}

std::optional<std::uint16_t> DevToolsBrowserTabs::portInFolder(const std::filesystem::path& folder,
                                                               std::vector<std::string>& reports)
{
    auto file = readActivePortFile(folder);
    if (!file.refusal) {
        m_refusedPortFiles.erase(folder);
        return file.port;
    }
    if (m_refusedPortFiles.insert(folder).second)
        reports.push_back("Skipped the debugging port file of " +
                          escapeControlCharacters((folder / "DevToolsActivePort").string()) + ": " +
                          *file.refusal);
    return std::nullopt;
}

void DevToolsBrowserTabs::report(const std::vector<std::string>& lines) const
{
    if (!m_options.report)
        return;
    for (const auto& line : lines)
        m_options.report(line);
}

std::vector<std::string> DevToolsBrowserTabs::lookAtEveryProcess(std::chrono::steady_clock::time_point now)
{
    const auto previous = std::move(m_running);
    m_running.clear();
    m_unreachablePorts.clear();
    m_lastLook = now;
    auto awaited = std::move(m_awaitedPorts);
    m_awaitedPorts.clear();
    const auto awaitedBefore = [&](const BrowserMainProcess& process) {
        return std::find_if(awaited.begin(), awaited.end(), [&](const AwaitedPort& entry) {
            return entry.pid == process.pid && entry.stamp == process.stamp;
        });
    };
    // Its port was listened on at the last look: it is not read again (every listening socket of the
    // machine).
    const auto listenedBefore = [&](const BrowserMainProcess& process, std::uint16_t port) {
        return awaitedBefore(process) == awaited.end() &&
               std::any_of(previous.begin(), previous.end(), [&](const RunningBrowser& running) {
                   return running.pid == process.pid && running.stamp == process.stamp &&
                          running.port == port;
               });
    };
    std::vector<std::string> reports;
    std::set<std::filesystem::path> portFilesInUse;
    for (const auto& [browser, folders] : m_options.profileFolders)
        portFilesInUse.insert(folders.begin(), folders.end());
    for (const auto& process : m_processes.look()) {
        m_programsFound.insert(process.executable);
        const auto source = portSourceOfMain(process.arguments);
        auto port = source.port;
        if (source.profileFolder) {
            port = portInFolder(*source.profileFolder, reports);
            portFilesInUse.insert(*source.profileFolder);
        }
        if (port)
            m_running.push_back({process.browser, *port, process.pid, process.stamp});
        // A port file that nobody listens on is the profile's last run's: the new one is yet to come.
        const auto folder = portFolderOfMain(process.arguments);
        if (folder && (!port || (!listenedBefore(process, *port) && loopbackListeners(*port).empty()))) {
            const auto known = awaitedBefore(process);
            m_awaitedPorts.push_back(
                {process.pid, process.stamp, *folder, known != awaited.end() ? known->since : now});
        }
    }
    std::erase_if(m_refusedPortFiles,
                  [&](const std::filesystem::path& folder) { return !portFilesInUse.contains(folder); });
    return reports;
}

std::vector<DevToolsBrowserTabs::RunningBrowser> DevToolsBrowserTabs::lookForStartedBrowsers()
{
    return runningBrowsers(true);
}

std::set<std::filesystem::path> DevToolsBrowserTabs::foldersAwaitingPort()
{
    const auto now = std::chrono::steady_clock::now();
    std::set<std::filesystem::path> folders;
    std::lock_guard lock(m_mutex);
    for (const auto& awaited : m_awaitedPorts) {
        if (now - awaited.since < m_options.rescanInterval && processStamp(awaited.pid) == awaited.stamp)
            folders.insert(awaited.folder);
    }
    return folders;
}

std::vector<std::filesystem::path> DevToolsBrowserTabs::programsFound()
{
    std::lock_guard lock(m_mutex);
    return {m_programsFound.begin(), m_programsFound.end()};
}

std::vector<DevToolsBrowserTabs::RunningBrowser> DevToolsBrowserTabs::runningBrowsers(bool lookNow)
{
    if (!m_options.scanProcesses)
        return {};
    const auto now = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    if (lookNow || !m_lastLook || now - *m_lastLook >= m_options.rescanInterval) {
        const auto reports = lookAtEveryProcess(now);
        auto running = m_running;
        lock.unlock();
        report(reports);
        return running;
    }
    // A browser that ended (or whose process id now belongs to another process) is gone.
    std::erase_if(m_running,
                  [](const RunningBrowser& running) { return processStamp(running.pid) != running.stamp; });
    return m_running;
}

bool DevToolsBrowserTabs::mayReachBrowsersWithoutWindows()
{
    {
        // A check under way holds the lock: this tick's check would be dropped anyway.
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return true;
        if (m_options.scanProcesses &&
            (!m_lastLook || std::chrono::steady_clock::now() - *m_lastLook >= m_options.rescanInterval ||
             !m_running.empty()))
            return true;
    }
    for (const auto& [browser, folders] : m_options.profileFolders) {
        for (const auto port : profilePorts(browser)) {
            std::lock_guard lock(m_mutex);
            if (std::find(m_unreachablePorts.begin(), m_unreachablePorts.end(), port) ==
                m_unreachablePorts.end())
                return true;
        }
    }
    return false;
}

std::vector<std::uint16_t> DevToolsBrowserTabs::profilePorts(const std::string& browser)
{
    std::vector<std::uint16_t> ports;
    std::vector<std::string> reports;
    if (const auto folders = m_options.profileFolders.find(browser);
        folders != m_options.profileFolders.end()) {
        std::lock_guard lock(m_mutex);
        for (const auto& folder : folders->second) {
            if (const auto port = portInFolder(folder, reports))
                ports.push_back(*port);
        }
    }
    report(reports);
    return ports;
}

std::vector<std::uint16_t> DevToolsBrowserTabs::endpoints(const std::string& browser)
{
    std::vector<std::uint16_t> ports;
    const auto add = [&ports](std::uint16_t port) {
        if (std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
    };
    auto running = runningBrowsers(false);
    const auto isThisBrowser = [&browser](const RunningBrowser& found) {
        return found.browser == browser;
    };
    // A browser the window list shows running but none is known of yet: it may have just started. One
    // that runs without a debugging port is not looked for again before the next look at every process.
    if (m_options.scanProcesses && std::none_of(running.begin(), running.end(), isThisBrowser)) {
        const auto now = std::chrono::steady_clock::now();
        bool lookNow = false;
        {
            std::lock_guard lock(m_mutex);
            const auto last = m_lookedFor.find(browser);
            lookNow = last == m_lookedFor.end() || now - last->second >= m_options.rescanInterval;
            if (lookNow)
                m_lookedFor[browser] = now;
        }
        if (lookNow)
            running = runningBrowsers(true);
    }
    for (const auto& found : running) {
        if (isThisBrowser(found))
            add(found.port);
    }
    for (const auto port : profilePorts(browser))
        add(port);
    std::erase_if(ports, [&](std::uint16_t port) { return !isBrowsersOwnListener(browser, port); });
    return ports;
}

bool DevToolsBrowserTabs::isBrowsersOwnListener(const std::string& browser, std::uint16_t port)
{
    const auto listeners = loopbackListeners(port);
    // Nobody listens: a port file left behind by a browser that has ended.
    if (listeners.empty()) {
        noteUnreachable(port);
        return false;
    }
    const auto refuse = [&](const ListeningSocket& listener, const std::string& reason) {
        bool first = false;
        {
            std::lock_guard lock(m_mutex);
            first = m_refusedListeners.emplace(port, listener.inode).second;
        }
        noteUnreachable(port);
        if (first && m_options.report)
            m_options.report("Refused the debugging endpoint of " + browser + " on port " +
                             std::to_string(port) + ": " + reason);
        return false;
    };
    for (const auto& listener : listeners) {
        if (listener.uid != ::geteuid())
            return refuse(listener, "its listener belongs to user " + std::to_string(listener.uid));
    }
    const auto now = std::chrono::steady_clock::now();
    bool refusedAlready = false;
    {
        std::lock_guard lock(m_mutex);
        const auto known = m_ownListeners.find(port);
        if (known != m_ownListeners.end() &&
            std::any_of(listeners.begin(), listeners.end(),
                        [&](const ListeningSocket& listener) { return listener.inode == known->second; }))
            return true;
        // Looking for the holder reads every process and every descriptor of the browser's: listeners
        // found held by none of them are looked at again once the next look at every process is due,
        // not at every check (one a second while the browser shows a window).
        std::erase_if(m_heldByNoBrowser,
                      [&](const auto& entry) { return now - entry.second >= m_options.rescanInterval; });
        refusedAlready =
            std::all_of(listeners.begin(), listeners.end(), [&](const ListeningSocket& listener) {
                return m_heldByNoBrowser.contains({browser, port, listener.inode});
            });
    }
    if (refusedAlready) {
        noteUnreachable(port);
        return false;
    }
    // Chromium listens in its main process; its helper processes run the same program. Another user's
    // process is no holder: what it holds is not the browser of this user.
    auto holders = m_options.endpointHolders;
    const auto browserProcesses = ownProcessesOfBrowser(browser);
    holders.insert(holders.end(), browserProcesses.begin(), browserProcesses.end());
    for (const pid_t pid : holders) {
        for (const auto& listener : listeners) {
            if (processHoldsSocket(pid, listener.inode)) {
                std::lock_guard lock(m_mutex);
                m_ownListeners[port] = listener.inode;
                return true;
            }
        }
    }
    {
        std::lock_guard lock(m_mutex);
        for (const auto& listener : listeners)
            m_heldByNoBrowser.insert_or_assign({browser, port, listener.inode}, now);
    }
    return refuse(listeners.front(), "no " + browser + " process holds its listener");
}

void DevToolsBrowserTabs::noteUnreachable(std::uint16_t port)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_unreachablePorts.begin(), m_unreachablePorts.end(), port) == m_unreachablePorts.end())
        m_unreachablePorts.push_back(port);
}

std::vector<std::string> DevToolsBrowserTabs::reachableBrowsers()
{
    std::vector<std::string> browsers;
    const auto add = [&browsers](const std::string& browser) {
        if (std::find(browsers.begin(), browsers.end(), browser) == browsers.end())
            browsers.push_back(browser);
    };
    for (const auto& found : runningBrowsers(false))
        add(found.browser);
    for (const auto& [browser, folders] : m_options.profileFolders) {
        if (!profilePorts(browser).empty())
            add(browser);
    }
    return browsers;
}

ActiveTabs DevToolsBrowserTabs::activeTabs(const std::string& browser, const SkipEndpoint& skip)
{
    ActiveTabs active;
    for (const auto port : endpoints(browser)) {
        if (skip && skip(port))
            continue;
        RequestFailure failure;
        auto body = runBounded(httpGet(port, "/json/list"), m_options.timeout, failure);
        if (!body) {
            // A port file left behind by a browser that has ended: nobody listens there.
            if (!failure.refused) {
                active.errors.push_back(browser + " on port " + std::to_string(port) + ": " + failure.reason);
            } else {
                noteUnreachable(port);
            }
            continue;
        }
        const bool large = body->size() >= kLargeMessage;
        auto targets = parseBoundedJson(*body);
        body.reset();
        if (targets.is_discarded()) {
            active.errors.push_back(browser + " on port " + std::to_string(port) +
                                    ": the tab list is not JSON");
        } else if (auto tab = frontPage(targets, port)) {
            active.tabs.push_back(std::move(*tab));
        }
        targets = nullptr;
        if (large)
            returnFreedMemory();
    }
    return active;
}

// A tab watch that also looks for browsers as they start, rather than only when a pass finds one: a
// browser started during the session is watched once its endpoint listens, which is commonly before
// its window shows, so that its loads are held from the first one typed.
class DevToolsBrowserTabs::StartWatchingTabWatch final : public TabWatch {
public:
    StartWatchingTabWatch(DevToolsBrowserTabs& tabs, TabListener listener)
        : m_tabs(tabs), m_watch([&tabs](const std::string& browser) { return tabs.endpoints(browser); },
                                std::move(listener), tabs.m_options.watch),
          m_starts([this] { browsersStarted(); })
    {
        m_starts.watchPrograms(tabs.m_options.programs);
    }

    void watch(const std::string& browser) override
    {
        m_watch.watch(browser);
        followAwaitedPorts();
    }
    bool isLive(std::uint16_t port) const override { return m_watch.isLive(port); }
    void holdLoadsOf(std::vector<std::string> hosts, std::vector<std::string> excepted,
                     BlockedAddress isBlocked) override
    {
        m_watch.holdLoadsOf(std::move(hosts), std::move(excepted), std::move(isBlocked));
    }

private:
    // Only the endpoints that this watch has not met yet are watched from here: the passes watch every
    // browser they check anyway, and asking for a known browser's endpoints reads every listening socket
    // of the machine, which many starts in a row (or many openings of a program file) would pay for
    // every time.
    void browsersStarted()
    {
        std::set<std::string> started;
        std::set<Endpoint> met;
        for (const auto& found : m_tabs.lookForStartedBrowsers()) {
            const Endpoint endpoint{found.pid, found.stamp.startTime, found.port};
            if (!m_met.contains(endpoint))
                started.insert(found.browser);
            met.insert(endpoint);
        }
        // Those that ended are let go.
        m_met = std::move(met);
        for (const auto& browser : started)
            m_watch.watch(browser);
        followAwaitedPorts();
    }
    void followAwaitedPorts()
    {
        m_starts.watchPrograms(m_tabs.programsFound());
        m_starts.watchPortFolders(m_tabs.foldersAwaitingPort());
    }

    // A browser's process and the port it tells, as met by the last look for browsers that start (on the
    // start watch's thread only).
    using Endpoint = std::tuple<pid_t, std::uint64_t, std::uint16_t>;
    std::set<Endpoint> m_met;

    DevToolsBrowserTabs& m_tabs;
    DevToolsTabWatch m_watch;
    // Last: its thread, which uses the others, ends first.
    BrowserStartWatch m_starts;
};

std::unique_ptr<TabWatch> DevToolsBrowserTabs::watchTabs(TabListener listener)
{
    if (!m_options.tabEvents)
        return nullptr;
    if (m_options.scanProcesses)
        return std::make_unique<StartWatchingTabWatch>(*this, std::move(listener));
    return std::make_unique<DevToolsTabWatch>(
        [this](const std::string& browser) { return endpoints(browser); }, std::move(listener),
        m_options.watch);
}

std::optional<std::string> DevToolsBrowserTabs::navigate(const BrowserTab& tab, const std::string& url)
{
    return navigateTab(tab.port, tab.webSocketPath, url, m_options.navigationTimeout);
}

PageLook DevToolsBrowserTabs::lookAtPage(const BrowserTab& tab)
{
    return lookAtTabPage(tab.port, tab.webSocketPath, m_options.timeout);
}

} // namespace calmora::platform
