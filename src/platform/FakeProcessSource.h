#pragma once

#include "platform/ProcessSource.h"

#include <map>
#include <utility>

namespace calmora::platform {

// A fixed process table for tests: each id with its executable, or nothing for one that cannot be read,
// and the flatpak sandboxes some of them run in.
class FakeProcessSource final : public ProcessSource {
public:
    explicit FakeProcessSource(std::map<pid_t, std::optional<std::string>> processes,
                               std::map<pid_t, std::string> flatpakIds = {})
        : m_processes(std::move(processes)), m_flatpakIds(std::move(flatpakIds))
    {
    }

    std::vector<pid_t> processIds() const override
    {
        std::vector<pid_t> ids;
        for (const auto& entry : m_processes)
            ids.push_back(entry.first);
        return ids;
    }

    std::optional<std::string> executablePath(pid_t pid) const override
    {
        const auto found = m_processes.find(pid);
        return found == m_processes.end() ? std::nullopt : found->second;
    }

    std::optional<std::string> flatpakApplicationId(pid_t pid) const override
    {
        const auto found = m_flatpakIds.find(pid);
        return found == m_flatpakIds.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

private:
    std::map<pid_t, std::optional<std::string>> m_processes;
    std::map<pid_t, std::string> m_flatpakIds;
};

} // namespace calmora::platform
