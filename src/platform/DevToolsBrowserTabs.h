#pragma once

#include "platform/BrowserProcessScan.h"
#include "platform/BrowserTabs.h"
#include "platform/DevToolsTabWatch.h"
#include "platform/ProcessList.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <utility>
#include <vector>

namespace calmora::platform {

// Browser tabs through the browsers' DevTools protocol on 127.0.0.1. A browser offers it when it was
// started with a remote-debugging port. Its endpoint comes from the command line of each running
// browser process (--remote-debugging-port=N, else the DevToolsActivePort file in its
// --user-data-dir), then from the DevToolsActivePort file of the browser's usual profile folders.
// An endpoint is used only when every socket listening on its port belongs to this user and one of
// them is held by a process of that browser: a port file or a fixed port on the command line says
// nothing about who took the port, and another account's listener would learn of every tab and
// blocked host. A refused endpoint is reported once per listener.
// Only processes of this user are looked at, and only a port file that is a small regular file of this
// user is read, without following a link or waiting on it: a browser's command line names any folder,
// and what is in it may be anything (a link to /dev/zero, a FIFO that nobody writes). Such a file
// counts as none and is reported once, while the other browsers are reached as ever.
// The active tab is the most recently active page of GET /json/list; a redirect is Page.navigate
// over the tab's WebSocket. Tabs are also told of as they change, through a DevToolsTabWatch.
//
// The browser processes found are kept until they end, so that every process is looked at only every
// `rescanInterval`, and at once for a browser asked about that has no endpoint known, unless it was
// looked for that way within the interval (a browser shows a window without a debugging port all day).
// While tabs are watched, every process is also looked at as a browser program starts (at most a few
// times a second, however often the program files are opened; see BrowserStartWatch), and a browser
// that asked for a port of its own choice is watched as soon as it writes its port file (for at most
// `rescanInterval` after it was found): a browser started during a session is reached as its endpoint
// comes up, commonly before its window shows. A look reads only the processes not met before (see
// BrowserProcessScan).
// Thread-safe: one instance serves the checks of every session.
class DevToolsBrowserTabs final : public BrowserTabs {
public:
    struct Options {
        // Profile folders looked at per browser name.
        std::map<std::string, std::vector<std::filesystem::path>> profileFolders;
        // Whether running browser processes are looked at as well.
        bool scanProcesses = true;
        // Bound of each tab list request to a browser.
        std::chrono::milliseconds timeout{2000};
        // Bound of waiting for the answer to a redirect that went out.
        std::chrono::milliseconds navigationTimeout{3000};
        // How often every process is looked at for browsers started meanwhile (headless ones: a
        // browser with a window is looked for when the window list shows it).
        std::chrono::milliseconds rescanInterval{30000};
        // Whether watchTabs() connects to the browsers to be told of tabs as they change.
        bool tabEvents = true;
        // The browser programs whose start has the watch of watchTabs() look at every process at once
        // (with `scanProcesses`); the programs of the browsers found are added.
        std::vector<std::filesystem::path> programs;
        DevToolsTabWatch::Options watch;
        // Processes besides the browser's own that may hold its endpoint (stand-ins in tests).
        std::vector<pid_t> endpointHolders;
        // Where a refused endpoint, or a port file refused for what it is, is told.
        std::function<void(const std::string& line)> report;
    };

    // The usual profile folders of Chromium, Google Chrome and Microsoft Edge under
    // $XDG_CONFIG_HOME (else ~/.config), their programs on this machine, and the process scan on.
    static Options defaultOptions();

    explicit DevToolsBrowserTabs(Options options = defaultOptions());

    ActiveTabs activeTabs(const std::string& browser, const SkipEndpoint& skip = {}) override;
    std::optional<std::string> navigate(const BrowserTab& tab, const std::string& url) override;
    // Asks the tab's page over the tab's own channel, within `timeout`.
    PageLook lookAtPage(const BrowserTab& tab) override;
    // Every browser with a debugging endpoint among the processes and profile folders.
    std::vector<std::string> reachableBrowsers() override;
    // A browser process kept, a look at every process due, or a profile folder's port not found
    // unreachable since the last look.
    bool mayReachBrowsersWithoutWindows() override;
    // One connection per endpoint of each browser watched (see DevToolsTabWatch); none without
    // `tabEvents`.
    std::unique_ptr<TabWatch> watchTabs(TabListener listener) override;

    // The debugging ports found for a browser whose listener is its own (see above), each once, in
    // the order found.
    std::vector<std::uint16_t> endpoints(const std::string& browser);

    // The port written in a profile folder's DevToolsActivePort file; nothing for a file that is not a
    // small regular file of this user (see readActivePortFile()).
    static std::optional<std::uint16_t> activePortInProfile(const std::filesystem::path& profileFolder);
    // The debugging port of a browser's main process, from its command line: --remote-debugging-port
    // when above 0, else the DevToolsActivePort of its --user-data-dir. Nothing for a helper process
    // (--type=...).
    static std::optional<std::uint16_t> debuggingPortOfProcess(std::vector<std::string> arguments);
    // The folder where a browser's main process writes the port it chooses (--remote-debugging-port=0
    // with a --user-data-dir), from its command line.
    static std::optional<std::filesystem::path> portFolderOfProcess(std::vector<std::string> arguments);

private:
    class StartWatchingTabWatch;

    // A browser's main process that offers a debugging port.
    struct RunningBrowser {
        std::string browser;
        std::uint16_t port = 0;
        pid_t pid = 0;
        ProcessStamp stamp;
    };
    // The browser processes with an endpoint: all processes are looked at when `lookNow` is set or the
    // last look is `rescanInterval` old; otherwise those kept are checked to be still running.
    std::vector<RunningBrowser> runningBrowsers(bool lookNow);
    // What a profile folder's DevToolsActivePort file gives: the port on its first line, or why the file
    // was refused for what it is (a link, a FIFO or device, another user's, too large for a port file);
    // neither when it is missing, cannot be read for the moment or holds no port.
    struct ActivePortFile {
        std::optional<std::uint16_t> port;
        std::optional<std::string> refusal;
    };
    static ActivePortFile readActivePortFile(const std::filesystem::path& profileFolder);
    // Looks at every process (m_mutex held); the lines to report once the lock is let go.
    std::vector<std::string> lookAtEveryProcess(std::chrono::steady_clock::time_point now);
    std::vector<std::uint16_t> profilePorts(const std::string& browser);
    // The port in a profile folder's port file; a file refused for what it is adds a line to `reports`
    // the first time (m_mutex held).
    std::optional<std::uint16_t> portInFolder(const std::filesystem::path& folder,
                                              std::vector<std::string>& reports);
    void report(const std::vector<std::string>& lines) const;
    // Whether the listener of `port` is this user's and held by a process of `browser`. A listener found
    // held by none of them is refused as such, without looking again, for `rescanInterval`.
    bool isBrowsersOwnListener(const std::string& browser, std::uint16_t port);
    // Keeps a port from being looked at without a window until the next look at every process.
    void noteUnreachable(std::uint16_t port);
    // The browser processes with an endpoint, every process looked at now (a browser program has
    // started).
    std::vector<RunningBrowser> lookForStartedBrowsers();
    // The profile folders whose port file is awaited, of the browsers found within `rescanInterval` that
    // still run; and the programs of every browser found.
    std::set<std::filesystem::path> foldersAwaitingPort();
    std::vector<std::filesystem::path> programsFound();

    Options m_options;
    std::mutex m_mutex;
    BrowserProcessScan m_processes;
    std::vector<RunningBrowser> m_running;
    std::optional<std::chrono::steady_clock::time_point> m_lastLook;
    // The listener found held by the browser, per port; the listeners already reported as refused.
    std::map<std::uint16_t, ino_t> m_ownListeners;
    std::set<std::pair<std::uint16_t, ino_t>> m_refusedListeners;
    // The listeners found held by no process of a browser, by browser, port and listener, and when:
    // refused again without looking for `rescanInterval`.
    std::map<std::tuple<std::string, std::uint16_t, ino_t>, std::chrono::steady_clock::time_point>
        m_heldByNoBrowser;
    // When each browser asked about without an endpoint known was last looked for.
    std::map<std::string, std::chrono::steady_clock::time_point> m_lookedFor;
    // Ports that are not talked to, until the next look at every process: nobody listened there, or
    // the listener was not the browser's own.
    std::vector<std::uint16_t> m_unreachablePorts;
    // A browser's main process that asked for a port of its own choice and has written none that is
    // listened on yet (none, or one left behind by the profile's last run), since it was first found.
    struct AwaitedPort {
        pid_t pid = 0;
        ProcessStamp stamp;
        std::filesystem::path folder;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<AwaitedPort> m_awaitedPorts;
    std::set<std::filesystem::path> m_programsFound;
    // The folders whose port file was reported refused: each is reported once while it is refused and
    // in use (a profile folder of the options, or that of a browser process found by the last look).
    std::set<std::filesystem::path> m_refusedPortFiles;
};

} // namespace calmora::platform
