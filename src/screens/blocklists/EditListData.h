#pragma once

#include "values/AppCategory.h"
#include "values/Blocklist.h"
#include "values/BlocklistDisplayInfo.h"
#include "values/WebsiteCategory.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calmora {

// The store and catalogue work of the blocklist pages, kept apart from the widgets so that it runs off
// the interface thread: every function here reads or writes files and returns plain values.

// What the editor shows when it opens.
struct EditListData {
    // The blocklist to edit: the one of the given name, a new empty one without a name, none when the
    // name matched nothing.
    BlocklistPtr blocklist;
    // The editor's own copies of the catalogues, with the blocklist's selections marked on them.
    std::vector<AppCategoryPtr> categories;
    std::vector<WebsiteCategoryPtr> websiteCategories;
    std::vector<WebsiteCategoryPtr> websiteWebsites;
    // The names of the other listed blocklists (taken for a new name).
    std::set<std::string> otherNames;
    // The blocklist keeps its name (the exception list, a built-in blocklist).
    bool nameFixed = false;
};

// Rescans the installed applications (the shared catalogue is replaced), reads the website catalogue and
// the user's store (read-only) and marks the selections of the blocklist called `name`.
EditListData loadEditListData(const std::optional<std::string>& name,
                              const std::optional<std::string>& userFolder);

// Stores the blocklist in the user's store; false when it was not written (no signed-in user, a store
// that cannot be opened or written).
bool storeBlocklist(const Blocklist& blocklist, const std::optional<std::string>& userFolder);

// An independent copy: nothing of it is shared with the original.
Blocklist copyOf(const Blocklist& blocklist);

// The blocklist page's rows: the listed blocklists with their counts and tag, and the counts of the
// exception list (none when neither a stored copy nor the built-in file could be read).
struct BlocklistListData {
    std::vector<BlocklistDisplayInfo> blocklists;
    std::optional<BlocklistDisplayInfo> exceptionCounts;
};

BlocklistListData loadBlocklistListData(const std::optional<std::string>& userFolder);

} // namespace calmora
