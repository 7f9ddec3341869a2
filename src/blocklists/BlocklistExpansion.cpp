/*
 * Fills blocklist categories from the website and application catalogues by matching names,
 * changing the categories in place. Entries without the block flag, or without a match, stay as
 * they are.
 */
#include "blocklists/BlocklistExpansion.h"

#include <algorithm>

#include "blocklists/AppListQuery.h"
#include "values/NameComparison.h"

namespace calmora {

namespace {

// The vectors are const, but their elements are pointers, so the categories they point to grow
// here.
void appendCatalogueUrls(const std::vector<WebsiteCategoryPtr>& entries,
                         const std::vector<WebsiteCategoryPtr>& catalogue)
{
    for (const auto& entry : entries) {
        if (!entry->block)
            continue;
        const auto match = std::find_if(catalogue.begin(), catalogue.end(),
                                        [&](const WebsiteCategoryPtr& c) { return c->name == entry->name; });
        if (match != catalogue.end())
            entry->urls.insert(entry->urls.end(), (*match)->urls.begin(), (*match)->urls.end());
    }
}

} // namespace

void expandWebsiteCategories(Blocklist& blocklist, const Websites& catalogue)
{
    appendCatalogueUrls(blocklist.blockedWebsiteCategories, catalogue.categories);
    appendCatalogueUrls(blocklist.blockedWebsites, catalogue.websites);
}

void expandAppCategories(Blocklist& blocklist, const std::vector<AppCategoryPtr>& catalogueCategories)
{
    for (const auto& category : blocklist.blockedAppCategories) {
        if (!category->block)
            continue;
        // The search stops at the first match, so a later catalogue category of the same name adds
        // nothing.
        const auto match = std::find_if(
            catalogueCategories.begin(), catalogueCategories.end(),
            [&](const AppCategoryPtr& c) { return namesEqualIgnoringCase(c->name, category->name); });
        if (match != catalogueCategories.end())
            category->addApps((*match)->apps);
    }
}

void expandBlocklist(Blocklist& blocklist)
{
    expandWebsiteCategories(blocklist, Websites());
    // Passing false reuses the shared catalogue, so applications installed since its scan are
    // missing until it is reloaded or cleared.
    expandAppCategories(blocklist, AppListQuery::shared(false)->categories);
}

} // namespace calmora
