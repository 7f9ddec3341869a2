#pragma once

#include "values/AppCategory.h"
#include "values/Blocklist.h"
#include "values/WebsiteCategory.h"

#include <cstddef>
#include <string>
#include <vector>

namespace calmora {

// Everything a blocklist blocks as the editor's marks stand, saved or not.
struct FullBlocklistContents {
    std::vector<AppInfoPtr> apps; // in catalogue order
    std::vector<std::string>
        websites; // host names of the marked categories, then of the marked websites, then own domains
};

// Applications: every application of a category the loaded blocklist blocks whole (the category's own
// flag), else the marked ones. Websites: the host names of the marked categories and websites, then the
// blocklist's own domains.
FullBlocklistContents fullBlocklistContents(const std::vector<AppCategoryPtr>& categories,
                                            const std::vector<WebsiteCategoryPtr>& websiteCategories,
                                            const std::vector<WebsiteCategoryPtr>& websiteWebsites,
                                            const Blocklist* blocklist);

enum class FullBlocklistCell { appsHeader, apps, sitesHeader, sites };

// The rows of the full-list table: a header, the applications four to a row, a header, the addresses
// three to a row.
class FullBlocklistRows {
public:
    static constexpr std::size_t kAppsPerRow = 4;
    static constexpr std::size_t kSitesPerRow = 3;

    FullBlocklistRows(std::size_t apps, std::size_t websites);

    // No rows at all while the box around the table is hidden.
    int rowCount(bool boxShown = true) const;
    FullBlocklistCell cellAt(int row) const;
    // 60 for a header, 40 for applications, 32 for addresses.
    int rowHeight(int row) const;
    // The index of the first entry a row of applications or addresses shows.
    std::size_t firstEntry(int row) const;

    int appRows() const { return m_appRows; }
    int siteRows() const { return m_siteRows; }

private:
    int m_appRows;
    int m_siteRows;
};

} // namespace calmora
