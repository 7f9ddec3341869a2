#include <gtest/gtest.h>

#include <set>

#include "blocklists/BlocklistManager.h"
#include "blocklists/Websites.h"
#include "support/TempDir.h"

namespace calmora {
namespace {

std::filesystem::path resources()
{
    return std::filesystem::path(CALMORA_TEST_SOURCE_DIR).parent_path().parent_path() / "resources";
}

// The shipped catalogues read cleanly, and every website entry a built-in blocklist names exists in the
// website catalogue: a misspelt name would silently block nothing.
TEST(BundledCatalogues, BuiltinBlocklistsNameOnlyCatalogueWebsites)
{
    testing::internal::CaptureStdout();
    const Websites websites((resources() / "websites.json").string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::set<std::string> categoryNames;
    std::set<std::string> websiteNames;
    for (const auto& category : websites.categories)
        categoryNames.insert(category->name);
    for (const auto& website : websites.websites)
        websiteNames.insert(website->name);
    EXPECT_FALSE(categoryNames.empty());
    EXPECT_FALSE(websiteNames.empty());

    test::TempDir userFolder;
    const std::string builtinPath = (resources() / "blocklists.json").string();
    const BlocklistManager store(userFolder.str(), true, builtinPath);
    const auto uuids = BlocklistManager::loadBuiltinUuids(builtinPath);
    EXPECT_FALSE(uuids.empty());
    std::vector<BlocklistPtr> builtins;
    for (const auto& uuid : uuids)
        builtins.push_back(store.getBuiltinBlocklist(uuid));
    builtins.push_back(store.getBlocklistByName("Exception List", false, false));
    for (const auto& blocklist : builtins) {
        ASSERT_TRUE(blocklist);
        EXPECT_FALSE(blocklist->name.empty()) << blocklist->uuid;
        EXPECT_EQ(store.getUuidByName(blocklist->name), blocklist->uuid) << blocklist->name;
        for (const auto& entry : blocklist->blockedWebsiteCategories)
            EXPECT_TRUE(categoryNames.contains(entry->name)) << blocklist->name << ": " << entry->name;
        for (const auto& entry : blocklist->blockedWebsites)
            EXPECT_TRUE(websiteNames.contains(entry->name)) << blocklist->name << ": " << entry->name;
    }
}

} // namespace
} // namespace calmora
