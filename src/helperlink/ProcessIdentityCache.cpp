/*
 * Names running processes and keeps the result per process id. A lookup first checks that the kept
 * entry still belongs to the same process, and reads the identity afresh if not. A pass is a run
 * of identity() calls closed by forgetUnmet(), which relies on the marks those calls leave.
 */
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
    // Also reached when the sandbox's id is not in the catalogue.
    if (!identity.applicationName) {
        if (auto application = catalogue.applicationForExecutable(*executable))
            identity.applicationName = application->name;
        else
            identity.applicationName = identity.browserName;
    }
    // Moved last, because the lookups above still read the path.
    identity.executable = std::move(*executable);
    return identity;
}

} // namespace

const ProcessIdentity* ProcessIdentityCache::identity(pid_t pid, const platform::ProcessSource& processes,
                                                      const std::shared_ptr<AppListQuery>& catalogue,
                                                      Check check)
{
    if (catalogue != m_catalogue) {
        m_entries.clear();
        m_catalogue = catalogue;
    }
    auto found = m_entries.find(pid);
    if (found != m_entries.end()) {
        Entry& entry = found->second;
        // The entry's own handle decides, not `check`. An ended process has no stamp, which never
        // equals the kept one.
        if (entry.handle ? !entry.handle->hasEnded() : processes.processStamp(pid) == entry.stamp) {
            entry.met = true;
            return entry.identity ? &*entry.identity : nullptr;
        }
        m_entries.erase(found);
    }

    // The handle or stamp first, then the identity: should the process end in between, the next check
    // finds out.
    Entry entry;
    if (check == Check::handle)
        entry.handle = processes.follow(pid);
    // Also the fallback when no handle could be had.
    if (!entry.handle) {
        auto stamp = processes.processStamp(pid);
        if (!stamp)
            return nullptr;
        entry.stamp = std::move(*stamp);
    }
    if (catalogue)
        entry.identity = readIdentity(pid, processes, *catalogue);
    // A failed read is kept too, so it is not retried while the process stays the same. Later
    // inserts do not move the entry.
    const auto& kept = m_entries.emplace(pid, std::move(entry)).first->second;
    return kept.identity ? &*kept.identity : nullptr;
}

void ProcessIdentityCache::forgetUnmet()
{
    // New entries start as met and survive their first sweep; one not asked for in the next pass
    // goes at that pass's end.
    std::erase_if(m_entries, [](const auto& entry) { return !entry.second.met; });
    for (auto& entry : m_entries)
        entry.second.met = false;
}

} // namespace calmora
