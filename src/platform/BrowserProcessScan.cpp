#include "platform/BrowserProcessScan.h"

#include "platform/BrowserPrograms.h"

#include <utility>

namespace calmora::platform {

std::vector<BrowserMainProcess> BrowserProcessScan::look()
{
    std::unordered_map<pid_t, Met> met;
    std::vector<BrowserMainProcess> mains;
    for (const pid_t pid : listProcessIds()) {
        const auto process = OwnProcess::open(pid);
        if (!process)
            continue;
        auto executable = process->executablePath();
        if (!executable)
            continue;
        std::optional<Met> entry;
        if (const auto known = m_met.find(pid);
            known != m_met.end() && known->second.executable == *executable &&
            (!known->second.browserStamp || process->stamp() == known->second.browserStamp))
            entry = std::move(known->second);
        else
            entry = meet(*process, std::move(*executable));
        if (!entry)
            continue;
        if (entry->main)
            mains.push_back(*entry->main);
        met.emplace(pid, std::move(*entry));
    }
    // Only what this look met is kept: the processes that ended go.
    m_met = std::move(met);
    return mains;
}

std::optional<BrowserProcessScan::Met> BrowserProcessScan::meet(const OwnProcess& process,
                                                                std::string executable)
{
    Met entry;
    const auto browser = browserNameForExecutable(executable);
    if (browser) {
        entry.browserStamp = process.stamp();
        auto arguments = process.commandLine();
        if (!entry.browserStamp || !arguments)
            return std::nullopt;
        if (auto main = browserMainProcessArguments(std::move(*arguments)))
            entry.main = BrowserMainProcess{process.pid(), *entry.browserStamp, *browser, executable,
                                            std::move(*main)};
    }
    entry.executable = std::move(executable);
    return entry;
}

std::vector<pid_t> ownProcessesOfBrowser(const std::string& browser)
{
    std::vector<pid_t> processes;
    for (const pid_t pid : listProcessIds()) {
        const auto process = OwnProcess::open(pid);
        const auto executable = process ? process->executablePath() : std::nullopt;
        if (executable && browserNameForExecutable(*executable) == browser)
            processes.push_back(pid);
    }
    return processes;
}

} // namespace calmora::platform
