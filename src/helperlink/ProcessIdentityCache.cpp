#include "helperlink/ProcessIdentityCache.h"

#include "blocklists/AppListQuery.h"
#include "platform/BrowserPrograms.h"

namespace calmora {

namespace {

std::optional<ProcessIdentity> readIdentity(pid_t pid, const platform::ProcessSource& processes,
                                            const AppListQuery& catalogue)
{
    auto executable = processes.executablePath(pid);
    if (!executable)
        return std::nullopt;
    ProcessIdentity identity;
    identity.browserName = platform::browserNameForExecutable(*executable);
    if (const auto flatpakId = processes.flatpakApplicationId(pid)) {
        if (auto application = catalogue.applicationForFlatpakId(*flatpakId))
            identity.applicationName = application->name;
    }
    if (!identity.applicationName) {
        if (auto application = catalogue.applicationForExecutable(*executable))
            identity.applicationName = application->name;
        else
            identity.applicationName = identity.browserName;
    }
    identity.executable = std::move(*executable);
    return identity;
}

} // namespace

const ProcessIdentity* ProcessIdentityCache::identity(pid_t pid, const platform::ProcessSource& processes,
                                                      const std::shared_ptr<AppListQuery>& catalogue)
{
    if (catalogue != m_catalogue) {
        m_entries.clear();
        m_catalogue = catalogue;
    }
    auto stamp = processes.processStamp(pid);
    if (!stamp) {
        m_entries.erase(pid);
        return nullptr;
    }
    auto [entry, added] = m_entries.try_emplace(pid);
    if (added || entry->second.stamp != *stamp) {
        entry->second.stamp = std::move(*stamp);
        entry->second.identity = catalogue ? readIdentity(pid, processes, *catalogue) : std::nullopt;
    }
    entry->second.met = true;
    return entry->second.identity ? &*entry->second.identity : nullptr;
}

void ProcessIdentityCache::forgetUnmet()
{
    std::erase_if(m_entries, [](const auto& entry) { return !entry.second.met; });
    for (auto& entry : m_entries)
        entry.second.met = false;
}

} // namespace calmora
