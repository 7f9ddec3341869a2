/*
 * Checks the entries a blocklist is made of, and the name comparison used for telling apps apart.
 * The fromJson readers are tolerant: mistyped values fall back to defaults, and only a category
 * without a text name gives null. The fromRecord readers are strict and throw RecordDecodingError
 * for one bad key, however deeply it is nested. The addApps tests build a category, merge apps
 * into it and look at the resulting names and their order, while the record tests encode an entry,
 * sometimes damage the result, and decode it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "values/AppCategory.h"
#include "values/AppInfo.h"
#include "values/BlockAppCategory.h"
#include "values/BlockWebsiteCategory.h"
#include "values/NameComparison.h"
#include "values/RecordDecodingError.h"
#include "values/WebsiteCategory.h"

namespace calmora {
namespace {

using nlohmann::json;

// Category and block flag are fixed because the addApps cases depend on name and path alone.
AppInfoPtr app(const std::string& name, const std::string& path)
{
    return std::make_shared<AppInfo>(name, "Games", path, false);
}

// Keeps the order of the apps, so a comparison with the expected names also checks where new ones
// were put.
std::vector<std::string> namesOf(const AppCategory& category)
{
    std::vector<std::string> names;
    for (const auto& a : category.apps)
        names.push_back(a->name);
    return names;
}

TEST(AppInfoJson, MistypedValuesFallBackToDefaults)
{
    // The text "true" is not taken as a boolean, so block stays false, and the numeric path
    // becomes empty.
    const auto info = AppInfo::fromJson(json{{"name", "Chess"}, {"block", "true"}, {"path", 3}});
    EXPECT_EQ(info->name, "Chess");
    EXPECT_EQ(info->category, "");
    EXPECT_EQ(info->path, "");
    EXPECT_FALSE(info->block);

    const auto full = AppInfo::fromJson(json{
        {"name", "Chess"}, {"category", "Games"}, {"path", "/usr/bin/chess"}, {"block", true}, {"x", 1}});
    EXPECT_EQ(full->category, "Games");
    EXPECT_EQ(full->path, "/usr/bin/chess");
    EXPECT_TRUE(full->block);

    // Even a value that is not an object yields an AppInfo with defaults, never null, so the
    // result can be used directly.
    EXPECT_EQ(AppInfo::fromJson(json::array())->name, "");
}

TEST(AppCategoryJson, NeedsATextNameAndTakesAppsOnlyWhenAllAreDictionaries)
{
    EXPECT_EQ(AppCategory::fromJson(json{{"apps", json::array()}, {"block", true}}), nullptr);
    EXPECT_EQ(AppCategory::fromJson(json{{"name", 7}}), nullptr);

    // The 5 discards the whole app list, "Chess" included, but the category itself survives. A
    // missing "block" reads as false here, the opposite of the built-in file form.
    const auto mixed = AppCategory::fromJson(json{{"name", "Games"}, {"apps", {{{"name", "Chess"}}, 5}}});
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->name, "Games");
    EXPECT_TRUE(mixed->apps.empty());
    EXPECT_FALSE(mixed->block);

    const auto good =
        AppCategory::fromJson(json{{"name", "Games"},
                                   {"block", true},
                                   {"apps", {{{"name", "Chess"}}, {{"name", "Go"}, {"block", true}}}}});
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(good->block);
    ASSERT_EQ(good->apps.size(), 2u);
    EXPECT_EQ(good->apps[1]->name, "Go");
    EXPECT_TRUE(good->apps[1]->block);
}

TEST(AppCategoryAddApps, SkipsSamePathOrNameIgnoringCase)
{
    struct Case {
        const char* what;
        std::vector<AppInfoPtr> present;
        std::vector<AppInfoPtr> given;
        std::vector<std::string> expected;
    };
    // An app is skipped if either its path or its name matches one already there, including one
    // added earlier in the same call. In the second case "Go" shares the empty path of "Chess" and
    // is dropped, while "Mines" differs in both and is added.
    const Case cases[] = {
        {"names differing only in case, within one call",
         {},
         {app("Chess", "/a/chess"), app("CHESS", "/b/chess")},
         {"Chess"}},
        {"empty paths match each other whatever the name",
         {app("Chess", "")},
         {app("Go", ""), app("Mines", "/usr/bin/mines")},
         {"Chess", "Mines"}},
        {"same path, other name", {app("Chess", "/a/chess")}, {app("Knights", "/a/chess")}, {"Chess"}},
        {"new ones go to the end in order",
         {app("Chess", "/a")},
         {app("Go", "/b"), app("Mines", "/c")},
         {"Chess", "Go", "Mines"}},
    };
    for (const auto& c : cases) {
        AppCategory category("Games", c.present, true);
        category.addApps(c.given);
        EXPECT_EQ(namesOf(category), c.expected) << c.what;
        // Adding unblocked apps must leave the category's own flag alone.
        EXPECT_TRUE(category.block) << c.what;
    }
}

TEST(NameComparison, FoldsLetterCaseOnly)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // × and ÷ lie 0x20 apart in Unicode, just like many upper and lower case letter pairs, but
    // they are not letters and must not be folded together. The "\xFF" literals are split because
    // B, a and d are hex digits and would otherwise be read as part of the escape.
    const Case cases[] = {
        {"Chess", "cHESS", true},
        {"Éditeur", "éditeur", true},
        {"ŁÓDŹ", "łódź", true},
        {"Ωμέγα", "ωμέγα", true},
        {"Телеграм", "телеграм", true},
        {"微信", "微信", true},
        {"Chess", "Chess ", false},
        {"Editeur", "Éditeur", false}, // accents count
        {"×", "÷", false},
        {"\xFF"
         "Bad",
         "\xFF"
         "bad",
         true}, // not UTF-8: ASCII folding still applies
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesEqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(AppCategoryAddApps, AppendsTheSameObjects)
{
    AppCategory category("Games", {}, false);
    const auto chess = app("Chess", "/a");
    category.addApps({chess});
    ASSERT_EQ(category.apps.size(), 1u);
    // Compares pointers: the category must hold the very object it was given, not a copy.
    EXPECT_EQ(category.apps[0], chess);
}

TEST(EntryRecords, WebsiteCategoryWritesZhcnOnlyWhenPresent)
{
    const WebsiteCategory plain("News", std::nullopt, {"news.example"}, true);
    const auto plainRecord = plain.encodeRecord();
    EXPECT_FALSE(plainRecord.contains("zhcn"));
    const auto plainBack = WebsiteCategory::fromRecord(plainRecord);
    EXPECT_EQ(plainBack->zhcn, std::nullopt);
    EXPECT_EQ(plainBack->urls, plain.urls);
    EXPECT_TRUE(plainBack->block);

    const WebsiteCategory named("News", "新闻", {"a.example", "b.example"}, false);
    const auto namedBack = WebsiteCategory::fromRecord(named.encodeRecord());
    EXPECT_EQ(namedBack->zhcn, "新闻");
    EXPECT_FALSE(namedBack->block);

    // A null zhcn decodes like an absent one, although a number there is an error.
    auto nullZhcn = plainRecord;
    nullZhcn["zhcn"] = nullptr;
    EXPECT_EQ(WebsiteCategory::fromRecord(nullZhcn)->zhcn, std::nullopt);
}

// Takes the record by value, so the good record shared by the cases stays intact.
json without(json record, const std::string& key)
{
    record.erase(key);
    return record;
}

json with(json record, const json::json_pointer& where, json value)
{
    // The pointer may also name the place just past an array's end: "/urls/1" on a single url
    // appends the value, giving a list of one text and one number.
    record[where] = std::move(value);
    return record;
}

TEST(EntryRecords, OneMissingOrMistypedKeyFailsTheDecode)
{
    const json appRecord = AppInfo("Chess", "Games", "/usr/bin/chess", true).encodeRecord();
    const json categoryRecord = json{{"name", "Games"}, {"apps", {appRecord}}, {"block", false}};
    const json siteRecord = WebsiteCategory("News", "新闻", {"news.example"}, true).encodeRecord();

    // The decoders capture nothing, so they convert to the plain function pointer held in Case;
    // their results are dropped because only the throw matters.
    const auto decodeApp = [](const json& r) {
        AppInfo::fromRecord(r);
    };
    const auto decodeCategory = [](const json& r) {
        AppCategory::fromRecord(r);
    };
    const auto decodeSite = [](const json& r) {
        WebsiteCategory::fromRecord(r);
    };
    struct Case {
        const char* what;
        json record;
        void (*decode)(const json&);
    };
    const Case cases[] = {
        {"app without path", without(appRecord, "path"), decodeApp},
        {"app with text block", with(appRecord, "/block"_json_pointer, "yes"), decodeApp},
        {"category holding an app without path",
         with(categoryRecord, "/apps/0"_json_pointer, without(appRecord, "path")), decodeCategory},
        {"category without apps", without(categoryRecord, "apps"), decodeCategory},
        {"site with numeric zhcn", with(siteRecord, "/zhcn"_json_pointer, 3), decodeSite},
        {"site with a number among urls", with(siteRecord, "/urls/1"_json_pointer, 1), decodeSite},
        {"record that is not an object", json::array(), decodeApp},
    };
    for (const auto& c : cases)
        EXPECT_THROW(c.decode(c.record), RecordDecodingError) << c.what;

    // Unknown keys are ignored.
    EXPECT_EQ(AppInfo::fromRecord(with(appRecord, "/icon"_json_pointer, "x.png"))->path, "/usr/bin/chess");
}

TEST(EntryRecords, SelectionRecordsRoundTripWithTheirOwnKeys)
{
    const BlockAppCategory apps("Games", true, {"Chess", "Go"});
    const auto appsRecord = apps.encodeRecord();
    // The keys are compared literally because a round trip alone would still pass if encoder and
    // decoder were renamed together. The extra parentheses keep the commas inside the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(appsRecord, (json{{"name", "Games"}, {"blockWholeCategory", true}, {"apps", {"Chess", "Go"}}}));
    const auto appsBack = BlockAppCategory::fromRecord(appsRecord);
    EXPECT_EQ(appsBack->apps, apps.apps);
    EXPECT_TRUE(appsBack->blockWholeCategory);

    const BlockWebsiteCategory sites("News", false, {"news.example"});
    const auto sitesRecord = sites.encodeRecord();
    EXPECT_EQ(sitesRecord,
              (json{{"name", "News"}, {"blockWhoteCategory", false}, {"urls", {"news.example"}}}));
    EXPECT_EQ(BlockWebsiteCategory::fromRecord(sitesRecord)->urls, sites.urls);
    // This record has its name and urls but no flag, and a missing flag is an error, not a default
    // of false.
    EXPECT_THROW(BlockWebsiteCategory::fromRecord(json{{"name", "News"}, {"urls", json::array()}}),
                 RecordDecodingError);
}

} // namespace
} // namespace calmora
