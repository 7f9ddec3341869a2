#pragma once

#include "platform/WindowControl.h"

#include <mutex>
#include <set>
#include <vector>

namespace calmora::platform {

// Windows for tests: the processes shown have a visible window until they are hidden; a process
// marked as refusing stays visible and its hide request fails. Records every hide request. With a client
// list kept, every process ever shown owns a client window, hidden or not. Windows added as unowned
// are listed without a process.
class FakeWindowControl final : public WindowControl {
public:
    void show(pid_t pid)
    {
        std::lock_guard lock(m_mutex);
        m_visible.insert(pid);
        m_owners.insert(pid);
    }
    void refuseToHide(pid_t pid)
    {
        std::lock_guard lock(m_mutex);
        m_refusing.insert(pid);
    }
    void keepClientList()
    {
        std::lock_guard lock(m_mutex);
        m_keepsClientList = true;
    }
    void addUnownedWindow(UnownedWindow window)
    {
        std::lock_guard lock(m_mutex);
        m_unowned.push_back(std::move(window));
    }
    std::vector<pid_t> hideRequests() const
    {
        std::lock_guard lock(m_mutex);
        return m_hideRequests;
    }

    bool isProcessVisible(pid_t pid) override
    {
        std::lock_guard lock(m_mutex);
        return m_visible.count(pid) > 0;
    }
    bool hideProcess(pid_t pid) override
    {
        std::lock_guard lock(m_mutex);
        m_hideRequests.push_back(pid);
        if (m_refusing.count(pid))
            return false;
        m_visible.erase(pid);
        return true;
    }
    std::optional<std::vector<pid_t>> windowOwners() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_keepsClientList)
            return std::nullopt;
        return std::vector<pid_t>(m_owners.begin(), m_owners.end());
    }

    std::vector<UnownedWindow> unownedWindows() override
    {
        std::lock_guard lock(m_mutex);
        return m_unowned;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<UnownedWindow> m_unowned;
    std::set<pid_t> m_visible;
    std::set<pid_t> m_refusing;
    std::set<pid_t> m_owners;
    bool m_keepsClientList = false;
    std::vector<pid_t> m_hideRequests;
};

} // namespace calmora::platform
