/*
 * Gathers what the marks block into two flat lists, then lays them out as one table: applications
 * under a header, addresses under a second one. The row counts are fixed at construction from the
 * sizes of the two lists. cellAt turns a row number into its kind, and rowHeight and firstEntry
 * build on that kind.
 */
#include "screens/blocklists/FullBlocklistRows.h"

namespace calmora {

FullBlocklistContents fullBlocklistContents(const std::vector<AppCategoryPtr>& categories,
                                            const std::vector<WebsiteCategoryPtr>& websiteCategories,
                                            const std::vector<WebsiteCategoryPtr>& websiteWebsites,
                                            const Blocklist* blocklist)
{
    FullBlocklistContents contents;
    for (const auto& category : categories) {
        for (const auto& app : category->apps) {
            // Nothing filters duplicates, so an application listed in two blocking categories
            // comes out twice.
            if (category->block || app->block)
                contents.apps.push_back(app);
        }
    }
    for (const auto* list : {&websiteCategories, &websiteWebsites}) {
        for (const auto& entry : *list) {
            if (entry->block)
                contents.websites.insert(contents.websites.end(), entry->urls.begin(), entry->urls.end());
        }
    }
    if (blocklist)
        contents.websites.insert(contents.websites.end(), blocklist->customWebsites.begin(),
                                 blocklist->customWebsites.end());
    return contents;
}

// Rounds up so that a partly filled row counts: 9 applications give (9 + 3) / 4 = 3 rows, and 0
// give none.
FullBlocklistRows::FullBlocklistRows(std::size_t apps, std::size_t websites)
    : m_appRows(static_cast<int>((apps + kAppsPerRow - 1) / kAppsPerRow)),
      m_siteRows(static_cast<int>((websites + kSitesPerRow - 1) / kSitesPerRow))
{
}

int FullBlocklistRows::rowCount(bool boxShown) const
{
    // The 2 stands for the headers, which stay even when their lists are empty.
    return boxShown ? m_appRows + m_siteRows + 2 : 0;
}

// No upper bound is checked: a row past the end counts as addresses, and a negative one as the
// first header.
FullBlocklistCell FullBlocklistRows::cellAt(int row) const
{
    if (row <= 0)
        return FullBlocklistCell::appsHeader;
    if (row <= m_appRows)
        return FullBlocklistCell::apps;
    if (row == m_appRows + 1)
        return FullBlocklistCell::sitesHeader;
    return FullBlocklistCell::sites;
}

int FullBlocklistRows::rowHeight(int row) const
{
    switch (cellAt(row)) {
    case FullBlocklistCell::appsHeader:
    case FullBlocklistCell::sitesHeader:
        return 60;
    case FullBlocklistCell::apps:
        return 40;
    case FullBlocklistCell::sites:
        return 32;
    }
    return 32;
}

std::size_t FullBlocklistRows::firstEntry(int row) const
{
    switch (cellAt(row)) {
    case FullBlocklistCell::apps:
        return static_cast<std::size_t>(row - 1) * kAppsPerRow;
    case FullBlocklistCell::sites:
        // Takes off the application rows and both headers: with 3 application rows, row 6 gives (6
        // - 3 - 2) * 3 = 3.
        return static_cast<std::size_t>(row - m_appRows - 2) * kSitesPerRow;
    default:
        return 0;
    }
}

} // namespace calmora
