#pragma once

#include "platform/BrowserTabs.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace calmora::platform {

// Browsers held in memory for tests: each name has its active tabs; navigating changes the tab's
// address and is recorded.
class FakeBrowserTabs : public BrowserTabs {
public:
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

    ActiveTabs activeTabs(const std::string& browser) override
    {
        std::lock_guard lock(m_mutex);
        m_asked.push_back(browser);
        return {m_tabs[browser], m_errors[browser]};
    }
    std::vector<std::string> reachableBrowsers() override
    {
        std::lock_guard lock(m_mutex);
        return m_reachable;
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
        return std::nullopt;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<BrowserTab>> m_tabs;
    std::map<std::string, std::vector<std::string>> m_errors;
    std::string m_navigationFailure;
    std::vector<std::pair<std::string, std::string>> m_navigations;
    std::vector<std::string> m_asked;
    std::vector<std::string> m_reachable;
};

} // namespace calmora::platform
