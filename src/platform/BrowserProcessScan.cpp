#include "platform/BrowserProcessScan.h"

#include "platform/BrowserPrograms.h"

#include <utility>

namespace calmora::platform {

std::vector<BrowserMainProcess> BrowserProcessScan::look()
{
    ++m_look;
    std::vector<BrowserMainProcess> mains;
    for (const pid_t pid : listProcessIds()) {
        auto known = m_met.find(pid);
        if (known == m_met.end() || !stillRuns(pid, known->second)) {
            auto entry = meet(pid);
            if (!entry) {
                if (known != m_met.end())
                    m_met.erase(known);
                continue;
            }
            known = m_met.insert_or_assign(pid, std::move(*entry)).first;
        }
        known->second.look = m_look;
        if (known->second.main)
            mains.push_back(*known->second.main);
    }
    // Only what this look met is kept: the processes that ended go.
    std::erase_if(m_met, [this](const auto& met) { return met.second.look != m_look; });
    return mains;
}

bool BrowserProcessScan::stillRuns(pid_t pid, const Met& met)
{
    // Its owner was checked as it was met; any other program, or another run of a browser's, has the
    // process met anew, owner first.
    return executablePath(pid).value_or(std::string()) == met.executable &&
           (!met.browserStamp || processStamp(pid) == met.browserStamp);
}

std::optional<BrowserProcessScan::Met> BrowserProcessScan::meet(pid_t pid)
{
    const auto process = OwnProcess::open(pid);
    if (!process)
        return std::nullopt;
    Met entry;
    // A process without a program (a kernel thread) is kept as one.
    entry.executable = process->executablePath().value_or(std::string());
    const auto browser = browserNameForExecutable(entry.executable);
    if (!browser)
        return entry;
    entry.browserStamp = process->stamp();
    auto arguments = process->commandLine();
    if (!entry.browserStamp || !arguments)
        return std::nullopt;
    if (auto main = browserMainProcessArguments(std::move(*arguments)))
        entry.main = BrowserMainProcess{process->pid(), *entry.browserStamp, *browser, entry.executable,
                                        std::move(*main)};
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
