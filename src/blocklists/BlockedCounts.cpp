/*
 * Adds up list sizes for a blocklist row, taking them as they stand without expanding or removing
 * duplicates.
 */
#include "blocklists/BlockedCounts.h"

namespace calmora {

std::int64_t countBlockedApps(const Blocklist& blocklist)
{
    std::int64_t count = 0;
    for (const auto& category : blocklist.blockedAppCategories)
        count += static_cast<std::int64_t>(category->apps.size());
    return count;
}

std::int64_t countBlockedWebsites(const Blocklist& blocklist)
{
    std::int64_t count = 0;
    for (const auto& category : blocklist.blockedWebsiteCategories)
        count += static_cast<std::int64_t>(category->urls.size());
    // A single website adds 1 even with five host names; a category with five adds 5.
    return count +
           static_cast<std::int64_t>(blocklist.blockedWebsites.size() + blocklist.customWebsites.size());
}

} // namespace calmora
