#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calmora::platform {

// The tab a browser window shows in front, as its debugging endpoint reports it.
struct BrowserTab {
    std::string url;
    std::string targetId;
    std::uint16_t port = 0;    // the browser's debugging port on 127.0.0.1
    std::string webSocketPath; // the tab's own debugging channel on that port
};

struct ActiveTabs {
    std::vector<BrowserTab> tabs;    // one per reachable instance of the browser
    std::vector<std::string> errors; // instances that answered with something unusable
};

// Reads and sets the address of the active tab of a running browser, known by its name ("Google
// Chrome", "Microsoft Edge", ...). Calls may take up to the implementation's short timeouts.
class BrowserTabs {
public:
    virtual ~BrowserTabs() = default;
    // The active tab of every reachable instance of `browser`. An instance without a debugging
    // endpoint, or without any page, is skipped silently.
    virtual ActiveTabs activeTabs(const std::string& browser) = 0;
    // Sends the tab to `url`; the reason on failure.
    virtual std::optional<std::string> navigate(const BrowserTab& tab, const std::string& url) = 0;
    // The browsers that can be reached now whether or not they show a window (a headless browser, one
    // in a sandbox the window list does not lead to). Cheap enough for every check: an implementation
    // that has to look at every process does so at a slower rate of its own.
    virtual std::vector<std::string> reachableBrowsers() { return {}; }
};

} // namespace calmora::platform
