#pragma once

#include "platform/SystemProxySettings.h"

#include <mutex>
#include <string>
#include <vector>

namespace calmora::platform {

// Keeps the setting in memory (the person's own to begin with) and records every change, for tests:
// "auto <url>", "none" and "restore <mode> <url>", in order.
class FakeSystemProxySettings final : public SystemProxySettings {
public:
    explicit FakeSystemProxySettings(ProxyMode initial = {"none", ""}) : m_state(std::move(initial)) {}

    std::optional<ProxyMode> current(std::string&) override
    {
        std::lock_guard lock(m_mutex);
        return m_state;
    }
    std::optional<std::string> setAutomaticProxy(const std::string& url) override
    {
        std::lock_guard lock(m_mutex);
        m_state = {"auto", url};
        m_changes.push_back("auto " + url);
        return std::nullopt;
    }
    std::optional<std::string> switchOff() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_switchOffFailure.empty())
            return m_switchOffFailure;
        m_state.mode = "none";
        m_changes.push_back("none");
        return std::nullopt;
    }
    std::optional<std::string> restore(const ProxyMode& previous) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_switchOffFailure.empty())
            return m_switchOffFailure;
        m_state = previous;
        m_changes.push_back("restore " + previous.mode + " " + previous.autoconfigUrl);
        return std::nullopt;
    }
    // Every later switch-off or restore fails with this reason (none when empty).
    void failSwitchOff(std::string reason)
    {
        std::lock_guard lock(m_mutex);
        m_switchOffFailure = std::move(reason);
    }
    std::vector<std::string> changes() const
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    ProxyMode state() const
    {
        std::lock_guard lock(m_mutex);
        return m_state;
    }

private:
    mutable std::mutex m_mutex;
    ProxyMode m_state;
    std::vector<std::string> m_changes;
    std::string m_switchOffFailure;
};

} // namespace calmora::platform
