/*
 * Carries choices between a blocklist and the `block` flags of the editor's catalogue objects, in
 * both directions. The apply functions find the editor object by name and write its flag, so a
 * blocklist entry without a namesake leaves no trace in the editor. The collect functions read
 * just the editor's flags and replace the blocklist's lists, so apply has to run before collect or
 * the earlier choices are lost.
 */
#include "blocklists/BlocklistSelections.h"

#include <algorithm>

namespace calmora {

namespace {

// Returns null when no item has the name, which callers have to test. The items themselves must
// not be null, since each one is dereferenced.
template <typename Pointer>
Pointer firstNamed(const std::vector<Pointer>& list, const std::string& name)
{
    const auto match =
        std::find_if(list.begin(), list.end(), [&](const Pointer& item) { return item->name == name; });
    return match != list.end() ? *match : nullptr;
}

// Copies false as well as true, so unlike the application side this can clear a mark the editor
// entry already had.
void copyBlockFlags(const std::vector<WebsiteCategoryPtr>& entries,
                    const std::vector<WebsiteCategoryPtr>& editorEntries)
{
    for (const auto& entry : entries) {
        if (const auto editorEntry = firstNamed(editorEntries, entry->name))
            editorEntry->block = entry->block;
    }
}

std::vector<WebsiteCategoryPtr> markedEntries(const std::vector<WebsiteCategoryPtr>& editorEntries)
{
    std::vector<WebsiteCategoryPtr> marked;
    std::copy_if(editorEntries.begin(), editorEntries.end(), std::back_inserter(marked),
                 [](const WebsiteCategoryPtr& entry) { return entry->block; });
    return marked;
}

} // namespace

void applyAppSelections(const Blocklist& blocklist, const std::vector<AppCategoryPtr>& editorCategories)
{
    for (const auto& category : blocklist.blockedAppCategories) {
        const auto editorCategory = firstNamed(editorCategories, category->name);
        if (!editorCategory)
            continue;
        // For a whole block the stored application list is not consulted, so editor applications
        // missing from that list are marked too.
        if (category->block) {
            editorCategory->block = true;
            for (const auto& app : editorCategory->apps)
                app->block = true;
            continue;
        }
        for (const auto& app : category->apps) {
            if (const auto editorApp = firstNamed(editorCategory->apps, app->name))
                editorApp->block = true;
        }
    }
}

void collectAppSelections(Blocklist& blocklist, const std::vector<AppCategoryPtr>& editorCategories)
{
    blocklist.blockedAppCategories.clear();
    for (const auto& editorCategory : editorCategories) {
        std::vector<AppInfoPtr> selection;
        // Decided by the application flags alone; the editor category's own `block` is not read.
        bool wholeCategory = true;
        for (const auto& app : editorCategory->apps) {
            if (!app->block) {
                wholeCategory = false;
                continue;
            }
            // With marked applications at paths /x, /x and /y the selection holds two, and the
            // category still counts as whole, because a skipped duplicate does not clear
            // `wholeCategory`.
            const bool samePathTaken =
                std::any_of(selection.begin(), selection.end(),
                            [&](const AppInfoPtr& taken) { return taken->path == app->path; });
            if (!samePathTaken)
                selection.push_back(app);
        }
        // An editor category without applications gets here with `wholeCategory` true; the empty
        // selection is what keeps it out.
        if (!selection.empty())
            blocklist.blockedAppCategories.push_back(
                std::make_shared<AppCategory>(editorCategory->name, std::move(selection), wholeCategory));
    }
}

void applyWebsiteSelections(const Blocklist& blocklist,
                            const std::vector<WebsiteCategoryPtr>& editorCategories,
                            const std::vector<WebsiteCategoryPtr>& editorWebsites)
{
    copyBlockFlags(blocklist.blockedWebsiteCategories, editorCategories);
    copyBlockFlags(blocklist.blockedWebsites, editorWebsites);
}

void collectWebsiteSelections(Blocklist& blocklist, const std::vector<WebsiteCategoryPtr>& editorCategories,
                              const std::vector<WebsiteCategoryPtr>& editorWebsites)
{
    blocklist.blockedWebsiteCategories = markedEntries(editorCategories);
    blocklist.blockedWebsites = markedEntries(editorWebsites);
}

} // namespace calmora
