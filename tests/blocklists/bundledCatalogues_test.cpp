// The catalogues shipped in the bundle's Resources: they must read cleanly, and every name a built-in
// blocklist uses must exist where expansion will look for it, or the blocklist silently blocks less.

#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "blocklists/BlocklistManager.h"
#include "blocklists/Websites.h"
#include "support/TempDir.h"
#include "values/Blocklist.h"

namespace calmora {
namespace {

using nlohmann::json;

// Ends in a slash, so file names are appended directly.
const std::string kResources = std::string(CALMORA_TEST_SOURCE_DIR) + "/../../resources/";

// The display names the installed-application catalogue files applications under.
const std::set<std::string> kAppCategoryNames = {"Business",        "Developer Tools",
                                                 "Education",       "Entertainment",
                                                 "Finance",         "Games",
                                                 "Graphics Design", "Health & Fitness",
                                                 "Lifestyle",       "Medical",
                                                 "Music",           "News",
                                                 "Photography",     "Productivity",
                                                 "Reference",       "Social Networking",
                                                 "Sports",          "Travel",
                                                 "Utilities",       "Video",
                                                 "Weather",         "Other"};

// The two sets stay apart because a blocklist names categories and single websites in separate
// lists, and a name has to be found in the matching one.
struct WebsiteNames {
    std::set<std::string> categories;
    std::set<std::string> websites;
};

// Reads one list of the website catalogue, checking each entry as a reader of it would need it.
std::set<std::string> readEntries(const json& catalogue, const char* key)
{
    std::set<std::string> names;
    // At least two lower-case labels joined by dots, with hyphens only inside a label. regex_match
    // must cover the whole text, so "news.example" passes while "localhost", "A.com", "-a.com" and
    // "a.com/x" fail.
    const std::regex hostName(R"([a-z0-9]([a-z0-9-]*[a-z0-9])?(\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+)");
    // A missing key throws here and ends the test. The checks below are non-fatal, so one run
    // reports every faulty entry; ASSERT_ macros could not be used anyway in a function that
    // returns a value.
    const auto& entries = catalogue.at(key);
    EXPECT_TRUE(entries.is_array()) << key;
    for (const auto& entry : entries) {
        // The order of these conditions matters: operator[] on a const json object is undefined
        // for an absent key, so contains() has to come first. The checks on "zhcn" and "urls"
        // follow the same order.
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            ADD_FAILURE() << key << ": entry without a text name: " << entry;
            continue;
        }
        const std::string text = entry["name"].get<std::string>();
        EXPECT_TRUE(names.insert(text).second) << "duplicate name " << text;
        EXPECT_TRUE(entry.contains("zhcn") && entry["zhcn"].is_string() &&
                    !entry["zhcn"].get<std::string>().empty())
            << text;
        // The name is already in the set by now, so an entry without urls is reported once here
        // and does not also fail as an unknown name in the blocklist test.
        if (!entry.contains("urls") || !entry["urls"].is_array() || entry["urls"].empty()) {
            ADD_FAILURE() << text << ": no list of urls";
            continue;
        }
        for (const auto& url : entry["urls"]) {
            // is_string() comes first because get<std::string>() throws on any other type.
            EXPECT_TRUE(url.is_string() && std::regex_match(url.get<std::string>(), hostName))
                << text << ": " << url;
        }
    }
    return names;
}

WebsiteNames readWebsiteCatalogue()
{
    const json catalogue = json::parse(test::readFile(kResources + "websites.json"));
    EXPECT_TRUE(catalogue.at("version").is_number_integer());
    EXPECT_GE(catalogue.at("version").get<long long>(), 1);
    return {readEntries(catalogue, "categories"), readEntries(catalogue, "websites")};
}

TEST(BundledCatalogues, WebsiteCatalogueReadsCleanly)
{
    const auto names = readWebsiteCatalogue();
    // Lower bounds rather than exact counts: entries can be added freely, but a catalogue that
    // lost much of its content fails.
    EXPECT_GE(names.categories.size(), 15u);
    EXPECT_GE(names.websites.size(), 20u);
}

TEST(BundledCatalogues, BuiltinBlocklistsReadAndNameOnlyKnownEntries)
{
    const auto websites = readWebsiteCatalogue();
    // The raw text is kept beside the parsed form because fromBuiltinJson takes the whole file's
    // text and picks the entry by uuid.
    const std::string bytes = test::readFile(kResources + "blocklists.json");
    const json file = json::parse(bytes);
    ASSERT_TRUE(file.at("version").is_number_integer());
    EXPECT_GE(file.at("version").get<long long>(), 1);

    std::set<std::string> uuids;
    std::set<std::string> names;
    int exceptionLists = 0;
    for (const auto& entry : file.at("blocklists")) {
        ASSERT_TRUE(entry.at("uuid").is_string());
        const std::string uuid = entry["uuid"].get<std::string>();
        EXPECT_TRUE(uuids.insert(uuid).second) << "duplicate uuid " << uuid;
        // An absent key counts as false. A flagged entry must carry this fixed uuid and name, and
        // the count after the loop requires exactly one such entry.
        if (entry.value("isExceptionList", false)) {
            ++exceptionLists;
            EXPECT_EQ(uuid, "exceptionlist");
            EXPECT_EQ(entry.value("name", ""), "Exception List");
        }

        const auto list = Blocklist::fromBuiltinJson(uuid, bytes);
        EXPECT_FALSE(list->name.empty()) << uuid;
        EXPECT_TRUE(names.insert(list->name).second) << "duplicate name " << list->name;
        // One non-empty list out of the four is enough, and this holds for the exception list too.
        EXPECT_FALSE(list->blockedAppCategories.empty() && list->blockedWebsiteCategories.empty() &&
                     list->blockedWebsites.empty() && list->customWebsites.empty())
            << list->name << " blocks nothing";
        // The set compares names exactly, which is stricter than app expansion, where case is
        // ignored.
        for (const auto& category : list->blockedAppCategories) {
            EXPECT_TRUE(kAppCategoryNames.count(category->name)) << list->name << ": " << category->name;
        }
        // Website expansion tells upper from lower case, so a name that differs only in case would
        // add no urls; the exact lookup here catches that.
        for (const auto& entryName : list->blockedWebsiteCategories) {
            EXPECT_TRUE(websites.categories.count(entryName->name)) << list->name << ": " << entryName->name;
        }
        for (const auto& entryName : list->blockedWebsites) {
            EXPECT_TRUE(websites.websites.count(entryName->name)) << list->name << ": " << entryName->name;
        }

        // Whatever is in the file also survives the stored body form.
        const auto stored = Blocklist::fromJson(list->toJson());
        // Fatal, because the next line dereferences the result. Comparing the two JSON forms shows
        // a field that is written but lost when read back.
        ASSERT_NE(stored, nullptr) << list->name;
        EXPECT_EQ(stored->toJson(), list->toJson());
    }
    EXPECT_EQ(exceptionLists, 1);
    EXPECT_GE(names.size(), 5u);
}

// The readers the programs use take the shipped files quietly, and the store finds each built-in
// blocklist by its uuid and by its name.
TEST(BundledCatalogues, TheStoreFindsEveryBuiltinBlocklist)
{
    // The reader reports errors on stdout instead of throwing, so empty output means that it found
    // nothing to complain about.
    testing::internal::CaptureStdout();
    const Websites websites(kResources + "websites.json");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(websites.categories.empty());
    EXPECT_FALSE(websites.websites.empty());

    // A fresh user folder, so that no user's blocklist can answer for a built-in one of the same
    // name.
    test::TempDir userFolder;
    const std::string builtinPath = kResources + "blocklists.json";
    const BlocklistManager store(userFolder.str(), true, builtinPath);
    const auto uuids = BlocklistManager::loadBuiltinUuids(builtinPath);
    EXPECT_FALSE(uuids.empty());
    std::vector<BlocklistPtr> builtins;
    for (const auto& uuid : uuids)
        builtins.push_back(store.getBuiltinBlocklist(uuid));
    // Fetched by name and added, so that it is checked even if the uuid list leaves it out.
    builtins.push_back(store.getBlocklistByName("Exception List", false, false));
    for (const auto& blocklist : builtins) {
        ASSERT_TRUE(blocklist);
        // The way back from name to uuid must end at the same blocklist; if two built-ins shared a
        // name, one of them would fail here.
        EXPECT_EQ(store.getUuidByName(blocklist->name), blocklist->uuid) << blocklist->name;
    }
}

} // namespace
} // namespace calmora
