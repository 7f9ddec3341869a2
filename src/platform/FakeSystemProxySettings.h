#pragma once

#include "platform/SystemProxySettings.h"

#include <mutex>
#include <string>
#include <vector>

namespace calmora::platform {

// Records what would have been set, for tests: "auto <url>" and "none", in order.
class FakeSystemProxySettings final : public SystemProxySettings {
public:
    std::optional<std::string> setAutomaticProxy(const std::string& url) override
    {
        std::lock_guard lock(m_mutex);
        m_changes.push_back("auto " + url);
        return std::nullopt;
    }
    std::optional<std::string> switchOff() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_switchOffFailure.empty())
            return m_switchOffFailure;
        m_changes.push_back("none");
        return std::nullopt;
    }
    // Every later switchOff fails with this reason (none when empty).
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

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_changes;
    std::string m_switchOffFailure;
};

} // namespace calmora::platform
