/*
 * Does the loading and saving behind the blocklist list and the editor. For the editor it copies
 * the catalogues, finds or creates the blocklist, marks its selections on the copies, and last
 * works out which names are taken and whether its own is fixed. For the list it gathers the rows
 * and, separately, the exception list's counts. Loading opens the store through openStore; only
 * storeBlocklist opens it for writing.
 */
#include "screens/blocklists/EditListData.h"

#include "blocklists/AppListQuery.h"
#include "blocklists/BlocklistExpansion.h"
#include "blocklists/BlocklistManager.h"
#include "blocklists/BlocklistSelections.h"
#include "blocklists/Websites.h"
#include "platform/Files.h"
#include "platform/Uuid.h"
#include "records/BtConfig.h"
#include "screens/blocklists/BlocklistListRows.h"
#include "screens/blocklists/BlocklistNames.h"

namespace calmora {

namespace {

// Without a signed-in user there is no store of one's own: a folder that does not exist leaves the
// built-in blocklists, and nothing is created there.
BlocklistManager openStore(const std::optional<std::string>& userFolder)
{
    return BlocklistManager(userFolder.value_or(BtConfig::appSupportDirectory() + "/users"), true);
}

// Makes new entry objects. Copying the vector alone would copy shared pointers, and selections
// marked for one editor would show in the catalogue itself.
std::vector<WebsiteCategoryPtr> copies(const std::vector<WebsiteCategoryPtr>& entries)
{
    std::vector<WebsiteCategoryPtr> copied;
    copied.reserve(entries.size());
    for (const auto& entry : entries)
        copied.push_back(
            std::make_shared<WebsiteCategory>(entry->name, entry->zhcn, entry->urls, entry->block));
    return copied;
}

// Copies both levels, the categories and the applications in them, because each holds a block mark
// of its own.
std::vector<AppCategoryPtr> copies(const std::vector<AppCategoryPtr>& categories)
{
    std::vector<AppCategoryPtr> copied;
    copied.reserve(categories.size());
    for (const auto& category : categories) {
        std::vector<AppInfoPtr> apps;
        apps.reserve(category->apps.size());
        for (const auto& app : category->apps)
            apps.push_back(std::make_shared<AppInfo>(app->name, app->category, app->path, app->block));
        copied.push_back(std::make_shared<AppCategory>(category->name, std::move(apps), category->block));
    }
    return copied;
}

// The blocklist with the given uuid is left out, so that its own name does not count as taken.
// Blocklists that cannot be found or have no name are skipped.
std::set<std::string> namesOfOtherBlocklists(const BlocklistManager& store, const std::string& uuid)
{
    std::set<std::string> names;
    for (const auto& listed : store.listBlocklists(true)) {
        if (listed == uuid)
            continue;
        const auto blocklist = store.getStoredOrBuiltinBlocklist(listed);
        if (blocklist && !blocklist->name.empty())
            names.insert(blocklist->name);
    }
    return names;
}

} // namespace

EditListData loadEditListData(const std::optional<std::string>& name,
                              const std::optional<std::string>& userFolder)
{
    EditListData data;
    // The copy is made before any selection is marked, so applyAppSelections works on this
    // editor's categories and not on the shared ones.
    data.categories = copies(AppListQuery::shared(true)->categories);
    const Websites websites;
    data.websiteCategories = copies(websites.categories);
    data.websiteWebsites = copies(websites.websites);

    const BlocklistManager store = openStore(userFolder);
    // A name that matches nothing leaves the blocklist null; the catalogues are still returned,
    // and otherNames and nameFixed keep their defaults.
    if (name) {
        data.blocklist = store.getBlocklistByName(*name, false, false);
        if (data.blocklist) {
            applyAppSelections(*data.blocklist, data.categories);
            applyWebsiteSelections(*data.blocklist, data.websiteCategories, data.websiteWebsites);
        }
    } else {
        // A new blocklist has its uuid from the start but an empty name, and no selections to
        // mark. Nothing is written to the store here.
        data.blocklist = std::make_shared<Blocklist>(platform::newUuidText(), std::string());
    }
    if (data.blocklist) {
        // Whatever the built-in file or a stored copy holds, the exception list is known by this name.
        if (data.blocklist->uuid == BlocklistManager::kExceptionListUuid)
            data.blocklist->name = BlocklistManager::kExceptionListName;
        data.otherNames = namesOfOtherBlocklists(store, data.blocklist->uuid);
        data.nameFixed =
            isNameFixed(data.blocklist->uuid, BlocklistManager::loadBuiltinUuids(store.builtinFilename()));
    }
    return data;
}

bool storeBlocklist(const Blocklist& blocklist, const std::optional<std::string>& userFolder)
{
    // Refusing here keeps a save out of the stand-by folder that openStore uses when nobody is
    // signed in.
    if (!userFolder)
        return false;
    BlocklistManager store(*userFolder, false);
    return store.saveBlocklist(blocklist);
}

Blocklist copyOf(const Blocklist& blocklist)
{
    // The copy goes through the record form, so it holds what encodeRecord writes and fromRecord
    // reads back; a field added to Blocklist needs both to come across.
    return *Blocklist::fromRecord(blocklist.encodeRecord());
}

BlocklistListData loadBlocklistListData(const std::optional<std::string>& userFolder)
{
    BlocklistListData data;
    BlocklistManager store = openStore(userFolder);
    data.blocklists = store.getBlocklistDisplayInfos();

    // The store is asked first, and the built-in file is read only when it gives no exception
    // list.
    BlocklistPtr exceptions = store.getBlocklist(BlocklistManager::kExceptionListUuid, true);
    if (!exceptions) {
        std::error_code error;
        const auto builtin = platform::readStoredFile(store.builtinFilename(), error);
        // The listed blocklists are still returned; the unset exceptionCounts makes the page keep
        // the counts it had.
        if (!builtin)
            return data;
        exceptions = Blocklist::fromBuiltinJson(BlocklistManager::kExceptionListUuid, *builtin);
        // withCountsOf counts an expanded blocklist, so the one just read from the built-in file
        // is expanded first.
        expandBlocklist(*exceptions);
    }
    // The zeros only fill the constructor's places; withCountsOf replaces both.
    data.exceptionCounts =
        withCountsOf(BlocklistDisplayInfo(BlocklistManager::kExceptionListUuid,
                                          BlocklistManager::kExceptionListName, std::string(), 0, 0),
                     *exceptions);
    return data;
}

} // namespace calmora
