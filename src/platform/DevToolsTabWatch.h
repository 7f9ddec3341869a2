#pragma once

#include "platform/BrowserTabs.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace calmora::platform {

// Tabs told of as they change, through one long-lived DevTools connection per browser endpoint: the
// browser-level channel of /json/version, with target discovery (a tab that opens, or whose address
// changes) and the pages auto-attached for their navigations as they start; a tab the listener wants
// elsewhere is sent there over the same connection. A new page waits until it is attached, so that it
// can be sent elsewhere before its first navigation leaves. Every request to a held host is intercepted
// (the Fetch domain) before it leaves: a tab's page load is answered with a redirect where the listener
// wants the tab elsewhere, any other request fails where its address is blocked. While loads are held,
// the pages of a browser context where a service worker is registered on a held host, or whose workers
// are not told of yet, skip service workers, whose answers the browser would not hold; other pages keep
// their network events off (those would carry all a page sends and receives), and so does a page whose
// events turn out to carry much. Every page attached keeps the held hosts (but the excepted ones below
// them) off the network meanwhile, for the request a service worker's navigation preload makes, which no
// interception sees. The service workers attached have their own requests to held hosts held and failed
// where blocked. Each connection has a thread of its own, where the listener is called. A
// connection that leaves a check-in unanswered for `answerTimeout` while nothing else comes from the
// browser either is no longer live, but stays and keeps holding loads; one that is lost, refused, or
// silent for `giveUpAfter` ends, and the endpoint is watched again once `retryPause` has passed and
// watch() is called for its browser.
class DevToolsTabWatch final : public TabWatch {
public:
    struct Options {
        // Bound of connecting and of the browser accepting target discovery. A browser on a starved
        // machine may take many seconds to answer: a connection given up sooner and made anew would
        // never come to hold loads, while the passes read its tabs meanwhile all the same.
        std::chrono::milliseconds connectTimeout{30000};
        // How often the browser is asked for a sign of life.
        std::chrono::milliseconds checkInInterval{1000};
        // How long a check-in may stay unanswered, with nothing else from the browser for as long, before
        // the connection no longer counts as live (the once-a-second check reads the endpoint's tabs
        // again meanwhile).
        std::chrono::milliseconds answerTimeout{3000};
        // How long that may last before the connection is closed and made anew. Closing it lets go of
        // the loads it holds, so a browser that is only slow keeps its connection far longer than it
        // takes to stop counting as live.
        std::chrono::milliseconds giveUpAfter{30000};
        // The pause before an endpoint whose connection ended is connected again.
        std::chrono::milliseconds retryPause{5000};
        // Bound of a redirect of a tab the connection is not attached to (made over a channel of its own).
        std::chrono::milliseconds navigationTimeout{3000};
        // How long a page met at a held address may take to tell whether it shows a page shown in place
        // before it is told of as any other (see kPageAnswerWait). Its loads stay held meanwhile.
        std::chrono::milliseconds pageAnswerTimeout{kPageAnswerWait};
    };
    using Endpoints = std::function<std::vector<std::uint16_t>(const std::string& browser)>;

    // `endpoints` gives the ports of a browser's endpoints; it is called from watch()'s caller.
    DevToolsTabWatch(Endpoints endpoints, TabListener listener, Options options);
    ~DevToolsTabWatch() override;
    DevToolsTabWatch(const DevToolsTabWatch&) = delete;
    DevToolsTabWatch& operator=(const DevToolsTabWatch&) = delete;

    void watch(const std::string& browser) override;
    bool isLive(std::uint16_t port) const override;
    void holdLoadsOf(std::vector<std::string> hosts, std::vector<std::string> excepted,
                     BlockedAddress isBlocked) override;

private:
    class Connection;

    Endpoints m_endpoints;
    TabListener m_listener;
    Options m_options;
    mutable std::mutex m_mutex;
    std::map<std::uint16_t, std::unique_ptr<Connection>> m_connections;
    std::vector<std::string> m_heldHosts;
    std::vector<std::string> m_exceptedHosts;
    BlockedAddress m_isBlocked;
};

} // namespace calmora::platform
