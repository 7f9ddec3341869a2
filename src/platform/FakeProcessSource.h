#pragma once

#include "platform/ProcessSource.h"

#include <map>
#include <utility>

namespace calmora::platform {

// A fixed process table for tests: each id with its executable, or nothing for one that cannot be read,
// and the flatpak sandboxes some of them run in. Counts the reads of executables and sandboxes, and can
// start a process id afresh with another program.
class FakeProcessSource final : public ProcessSource {
public:
    explicit FakeProcessSource(std::map<pid_t, std::optional<std::string>> processes,
                               std::map<pid_t, std::string> flatpakIds = {})
        : m_processes(std::move(processes)), m_flatpakIds(std::move(flatpakIds))
    {
        for (const auto& entry : m_processes)
            m_stamps[entry.first] = ProcessStamp{1, "fake"};
    }

    // The process id now belongs to a new process running `executable` (a later start time).
    void restart(pid_t pid, std::optional<std::string> executable)
    {
        m_processes[pid] = std::move(executable);
        m_flatpakIds.erase(pid);
        ++m_stamps[pid].startTime;
    }
    void end(pid_t pid)
    {
        m_processes.erase(pid);
        m_flatpakIds.erase(pid);
        m_stamps.erase(pid);
    }
    // Reads of executables and sandboxes since the start.
    int identityReads() const { return m_identityReads; }

    std::vector<pid_t> processIds() const override
    {
        std::vector<pid_t> ids;
        for (const auto& entry : m_processes)
            ids.push_back(entry.first);
        return ids;
    }

    std::optional<std::string> executablePath(pid_t pid) const override
    {
        ++m_identityReads;
        const auto found = m_processes.find(pid);
        return found == m_processes.end() ? std::nullopt : found->second;
    }

    std::optional<std::string> flatpakApplicationId(pid_t pid) const override
    {
        ++m_identityReads;
        const auto found = m_flatpakIds.find(pid);
        return found == m_flatpakIds.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

    std::optional<ProcessStamp> processStamp(pid_t pid) const override
    {
        const auto found = m_stamps.find(pid);
        return found == m_stamps.end() ? std::nullopt : std::optional<ProcessStamp>(found->second);
    }

    std::unique_ptr<ProcessHandle> follow(pid_t pid) const override
    {
        const auto stamp = processStamp(pid);
        if (!stamp)
            return nullptr;
        return std::make_unique<Handle>(*this, pid, *stamp);
    }

private:
    struct Handle final : ProcessHandle {
        Handle(const FakeProcessSource& source, pid_t pid, ProcessStamp stamp)
            : source(source), pid(pid), stamp(std::move(stamp))
        {
        }
        bool hasEnded() const override { return source.processStamp(pid) != stamp; }
        const FakeProcessSource& source;
        pid_t pid;
        ProcessStamp stamp;
    };

    std::map<pid_t, std::optional<std::string>> m_processes;
    std::map<pid_t, std::string> m_flatpakIds;
    std::map<pid_t, ProcessStamp> m_stamps;
    mutable int m_identityReads = 0;
};

} // namespace calmora::platform
