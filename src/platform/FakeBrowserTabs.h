#pragma once

#include "platform/BrowserTabs.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace calmora::platform {

// Browsers held in memory for tests: each name has its active tabs; navigating changes the tab's
// address and is recorded. A test tells the watch of tab changes itself (tellTabChanged) and says
// which endpoints answer (setLive).
class FakeBrowserTabs : public BrowserTabs {
public:
    // Calls the listener of the watch there is, as a watch's thread would, and makes the redirect it
    // asks for; false without a watch.
    bool tellTabChanged(const std::string& browser, const BrowserTab& tab)
    {
        std::lock_guard lock(m_watch->mutex);
        if (!m_watch->listener)
            return false;
        if (auto redirect = m_watch->listener(browser, tab))
            redirect->done(navigate(tab, redirect->url));
        return true;
    }
    void setLive(std::uint16_t port, bool live)
    {
        std::lock_guard lock(m_watch->mutex);
        if (live)
            m_watch->live.insert(port);
        else
            m_watch->live.erase(port);
    }
    // The hosts whose page loads the watch was last asked to hold.
    std::vector<std::string> heldHosts() const
    {
        std::lock_guard lock(m_watch->mutex);
        return m_watch->held;
    }
    // The hosts let through below them that the watch was last told of.
    std::vector<std::string> exceptedHosts() const
    {
        std::lock_guard lock(m_watch->mutex);
        return m_watch->excepted;
    }
    // The browsers the watch was asked to watch, in order.
    std::vector<std::string> watched() const
    {
        std::lock_guard lock(m_watch->mutex);
        return m_watch->watched;
    }

    void setTabs(const std::string& browser, std::vector<BrowserTab> tabs)
    {
        std::lock_guard lock(m_mutex);
        m_tabs[browser] = std::move(tabs);
    }
    void setErrors(const std::string& browser, std::vector<std::string> errors)
    {
        std::lock_guard lock(m_mutex);
        m_errors[browser] = std::move(errors);
    }
    // Browsers found without the window list.
    void setReachableBrowsers(std::vector<std::string> browsers)
    {
        std::lock_guard lock(m_mutex);
        m_reachable = std::move(browsers);
    }
    // Has the tab show a page shown in place (see BrowserTabs::lookAtPage()).
    void setShownInPlace(const std::string& targetId)
    {
        std::lock_guard lock(m_mutex);
        m_shownInPlace.insert(targetId);
    }
    void failNavigation(std::string reason)
    {
        std::lock_guard lock(m_mutex);
        m_navigationFailure = std::move(reason);
    }
    // (target id, address) of every navigation asked for, in order.
    std::vector<std::pair<std::string, std::string>> navigations() const
    {
        std::lock_guard lock(m_mutex);
        return m_navigations;
    }
    std::vector<std::string> browsersAsked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

    ActiveTabs activeTabs(const std::string& browser, const SkipEndpoint& skip = {}) override
    {
        ActiveTabs held;
        {
            std::lock_guard lock(m_mutex);
            m_asked.push_back(browser);
            held = {m_tabs[browser], m_errors[browser]};
        }
        // Asked without the lock: the watch the answer comes from takes locks of its own.
        ActiveTabs active{{}, held.errors};
        for (const auto& tab : held.tabs) {
            if (!skip || !skip(tab.port))
                active.tabs.push_back(tab);
        }
        return active;
    }
    std::vector<std::string> reachableBrowsers() override
    {
        std::lock_guard lock(m_mutex);
        return m_reachable;
    }
    std::unique_ptr<TabWatch> watchTabs(TabListener listener) override
    {
        std::lock_guard lock(m_watch->mutex);
        m_watch->listener = std::move(listener);
        return std::make_unique<Watch>(m_watch);
    }
    std::optional<std::string> navigate(const BrowserTab& tab, const std::string& url) override
    {
        std::lock_guard lock(m_mutex);
        m_navigations.emplace_back(tab.targetId, url);
        if (!m_navigationFailure.empty())
            return m_navigationFailure;
        for (auto& [browser, tabs] : m_tabs) {
            for (auto& held : tabs) {
                if (held.targetId == tab.targetId)
                    held.url = url;
            }
        }
        m_shownInPlace.erase(tab.targetId);
        return std::nullopt;
    }
    PageLook lookAtPage(const BrowserTab& tab) override
    {
        std::lock_guard lock(m_mutex);
        return m_shownInPlace.contains(tab.targetId) ? PageLook::shownInPlace : PageLook::otherPage;
    }

private:
    struct WatchState {
        mutable std::mutex mutex;
        TabListener listener;
        std::set<std::uint16_t> live;
        std::vector<std::string> watched;
        std::vector<std::string> held;
        std::vector<std::string> excepted;
    };
    // Ends when the executor lets it go, waiting for a listener call under way, as the real one does.
    class Watch final : public TabWatch {
    public:
        explicit Watch(std::shared_ptr<WatchState> state) : m_state(std::move(state)) {}
        ~Watch() override
        {
            std::lock_guard lock(m_state->mutex);
            m_state->listener = nullptr;
        }
        void watch(const std::string& browser) override
        {
            std::lock_guard lock(m_state->mutex);
            m_state->watched.push_back(browser);
        }
        bool isLive(std::uint16_t port) const override
        {
            std::lock_guard lock(m_state->mutex);
            return m_state->live.contains(port);
        }
        void holdLoadsOf(std::vector<std::string> hosts, std::vector<std::string> excepted,
                         BlockedAddress /*isBlocked*/) override
        {
            std::lock_guard lock(m_state->mutex);
            m_state->held = std::move(hosts);
            m_state->excepted = std::move(excepted);
        }

    private:
        std::shared_ptr<WatchState> m_state;
    };

    std::shared_ptr<WatchState> m_watch = std::make_shared<WatchState>();
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<BrowserTab>> m_tabs;
    std::map<std::string, std::vector<std::string>> m_errors;
    std::string m_navigationFailure;
    std::vector<std::pair<std::string, std::string>> m_navigations;
    std::vector<std::string> m_asked;
    std::vector<std::string> m_reachable;
    std::set<std::string> m_shownInPlace;
};

} // namespace calmora::platform
