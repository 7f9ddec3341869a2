#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
    // Told of by a watch: met at `url` (as the watch connected, or by an address the browser reported
    // without the move there being seen) rather than seen starting to move there.
    bool metThere = false;
};

struct ActiveTabs {
    std::vector<BrowserTab> tabs;    // one per reachable instance of the browser
    std::vector<std::string> errors; // instances that answered with something unusable
};

// Where a watch is to send a tab it told of.
struct TabRedirect {
    std::string url;
    // Called once, on the watch's thread, with the reason when the tab could not be sent there.
    std::function<void(const std::optional<std::string>& failure)> done;
    // The page at `url` as one HTML document, when it can be shown in place: a load held before its
    // request left is answered with it under the tab's own address, which needs no second navigation.
    // The document may fetch nothing (it runs as the site it stands in for). A tab showing it is known
    // as such from then on, by any watch (see TabWatch) and by BrowserTabs::lookAtPage().
    std::shared_ptr<const std::string> page;
};

// What a look at a tab's page tells of a page shown in place there (see TabRedirect::page).
enum class PageLook {
    shownInPlace,
    otherPage,
    // The page did not answer in time: it, or its browser, is busy.
    unanswered,
};

// How long a page met at a blocked address may take to answer a look before it is taken for the site's
// own. A page only slow to answer, on a crowded machine, must not be: it would be counted again and lose
// its address.
inline constexpr std::chrono::milliseconds kPageAnswerWait{30000};

// Told of a tab of `browser` that opened or started moving to another address (`tab.url`); gives where
// to send the tab, nothing to leave it.
using TabListener =
    std::function<std::optional<TabRedirect>(const std::string& browser, const BrowserTab& tab)>;

// Whether a request to the address may not leave; called on the watch's threads.
using BlockedAddress = std::function<bool(const std::string& url)>;

// Tabs told of as they change, per browser endpoint, for as long as the object lives: destroying it
// closes its connections and joins its threads (waiting for a listener call under way; a redirect
// still awaited is dropped without its `done`). A tab that shows a page shown in place (see
// TabRedirect::page), by this watch, an earlier one or one of another process, is not told of until
// it moves: it is where it was sent already, and stays at its own address.
class TabWatch {
public:
    virtual ~TabWatch() = default;
    // Watches every endpoint of `browser` not watched yet, and again one whose watch ended a while
    // ago. Returns at once.
    virtual void watch(const std::string& browser) = 0;
    // Whether the tabs at the endpoint on `port` are told of now (connected, and answering or still
    // delivering).
    virtual bool isLive(std::uint16_t port) const = 0;
    // Where the browser can, a tab's page load whose address holds one of `hosts` (lower-case host
    // names, such as "example.com" or ".example.com") is held before its request leaves and told of
    // then: a tab the listener sends elsewhere never reaches the server it was going to. What the
    // browser's background workers (service workers) ask of such an address is held too, and fails
    // where `isBlocked` says so. `excepted` names the hosts (in the same form) that `isBlocked` lets
    // through below them, and the origins ("127.0.0.1:9463") it lets through whatever the hosts, for
    // what the browser can only keep from a host as a whole. Replaces the hosts given before; none holds
    // nothing.
    virtual void holdLoadsOf(std::vector<std::string> /*hosts*/, std::vector<std::string> /*excepted*/,
                             BlockedAddress /*isBlocked*/)
    {
    }
};

// Reads and sets the address of the active tab of a running browser, known by its name ("Google
// Chrome", "Microsoft Edge", ...). Calls may take up to the implementation's short timeouts.
class BrowserTabs {
public:
    // Endpoints (by port) whose tabs need not be read.
    using SkipEndpoint = std::function<bool(std::uint16_t port)>;

    virtual ~BrowserTabs() = default;
    // The active tab of every reachable instance of `browser`, but those at endpoints `skip` names. An
    // instance without a debugging endpoint, or without any page, is skipped silently.
    virtual ActiveTabs activeTabs(const std::string& browser, const SkipEndpoint& skip = {}) = 0;
    // Sends the tab to `url`; the reason on failure.
    virtual std::optional<std::string> navigate(const BrowserTab& tab, const std::string& url) = 0;
    // Whether the tab shows a page shown in place of its address's own (see TabRedirect::page), by
    // any watch of any process; otherPage when the implementation cannot tell. Waits up to the
    // implementation's bounds.
    virtual PageLook lookAtPage(const BrowserTab& /*tab*/) { return PageLook::otherPage; }
    // The browsers that can be reached now whether or not they show a window (a headless browser, one
    // in a sandbox the window list does not lead to). Cheap enough for every check: an implementation
    // that has to look at every process does so at a slower rate of its own.
    virtual std::vector<std::string> reachableBrowsers() { return {}; }
    // Whether a check of no browser with a window could find anything: a browser reachable without a
    // window, or a look for one due. Cheap and never waits (called on every tick of a session), so
    // that while no browser runs the check's thread can sleep.
    virtual bool mayReachBrowsersWithoutWindows() { return true; }
    // Starts telling `listener` of tabs as they change, on threads of the watch's own; nothing where
    // the browsers cannot tell. The watch must not outlive this object.
    virtual std::unique_ptr<TabWatch> watchTabs(TabListener /*listener*/) { return nullptr; }
};

} // namespace calmora::platform
