#pragma once

#include "platform/ProcessSource.h"

#include <map>
#include <utility>

namespace calmora::platform {

// One process of a fake process table.
struct FakeProcess {
    std::optional<std::string> executable; // nothing: it cannot be read
    std::optional<std::string> flatpakId;  // the sandbox it runs in, if any
};

// A fixed process table for tests.
class FakeProcessSource final : public ProcessSource {
public:
    explicit FakeProcessSource(std::map<pid_t, FakeProcess> processes) : m_processes(std::move(processes)) {}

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
        return found == m_processes.end() ? std::nullopt : found->second.executable;
    }
    std::optional<std::string> flatpakApplicationId(pid_t pid) const override
    {
        const auto found = m_processes.find(pid);
        return found == m_processes.end() ? std::nullopt : found->second.flatpakId;
    }

private:
    std::map<pid_t, FakeProcess> m_processes;
};

} // namespace calmora::platform
