/*
 * Readies host lists for a session: a blocklist is expanded in place, then rid of repeated hosts,
 * and the built-in exception list goes through the same when none is stored.
 */
#include "block/BlocklistResolution.h"

#include "blocklists/BlocklistExpansion.h"
#include "blocklists/BlocklistManager.h"
#include "platform/Files.h"

#include <algorithm>
#include <unordered_set>

namespace calmora {

namespace {

// Keeps the first of equal hosts and the order of the rest: a, b, a becomes a, b.
void removeRepeatedHosts(std::vector<std::string>& hosts)
{
    std::unordered_set<std::string> seen;
    hosts.erase(std::remove_if(hosts.begin(), hosts.end(),
                               [&](const std::string& host) { return !seen.insert(host).second; }),
                hosts.end());
}

// Each category is handled alone, so a host in two categories stays in both.
void removeRepeatedHosts(std::vector<WebsiteCategoryPtr>& categories)
{
    for (auto& category : categories) {
        if (category)
            removeRepeatedHosts(category->urls);
    }
}

} // namespace

void expandForSession(Blocklist& blocklist)
{
    expandBlocklist(blocklist);
    removeRepeatedHosts(blocklist.blockedWebsiteCategories);
    removeRepeatedHosts(blocklist.blockedWebsites);
}

BlocklistPtr loadExceptionList(const BlocklistManager& manager)
{
    if (auto stored = manager.getBlocklist(BlocklistManager::kExceptionListUuid, true))
        return stored;
    std::error_code error;
    const auto bytes = platform::readStoredFile(manager.builtinFilename(), error);
    // Null when neither list can be had; the read error itself is not passed on.
    if (!bytes)
        return nullptr;
    auto builtin = Blocklist::fromBuiltinJson(BlocklistManager::kExceptionListUuid, *bytes);
    expandForSession(*builtin);
    return builtin;
}

} // namespace calmora
