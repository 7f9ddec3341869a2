/*
 * Exercises the ways a Blocklist is read and written: a strict record form, where a missing or
 * mistyped key throws RecordDecodingError; a lenient dictionary form, where fromJson returns null
 * unless name and time are usable; and a built-in file form, which yields a list even from broken
 * input. The record, dictionary and body tests start from expandedFixture, whose fixed updateTime
 * lets output be compared with literal text. Reading back from the dictionary form is lossy by
 * design, so those tests check what remains, not equality with the fixture. Tests of fromJsonData
 * also capture standard output, because the echo and the failure line are part of its behaviour.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Base64.h"
#include "platform/DateFormats.h"
#include "values/Blocklist.h"
#include "values/RecordDecodingError.h"

namespace calmora {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// 2024-03-10T07:30:15Z
const Blocklist::TimePoint kUpdated = Blocklist::TimePoint{} + 1710055815s;

// The path is built from the name, so "chat" gets "/usr/bin/chat"; the dictionary tests spell that
// path out literally and depend on it.
AppInfoPtr app(const std::string& name, const std::string& category, bool block)
{
    return std::make_shared<AppInfo>(name, category, "/usr/bin/" + name, block);
}

// The constructor takes zhcn before the urls; here it comes last so that it can default to absent.
WebsiteCategoryPtr site(const std::string& name, std::vector<std::string> urls, bool block,
                        std::optional<std::string> zhcn = std::nullopt)
{
    return std::make_shared<WebsiteCategory>(name, std::move(zhcn), std::move(urls), block);
}

// An expanded blocklist exercising every shape: a whole category with its apps filled in, a category
// of listed apps with one unblocked, one with none blocked, selected and unselected website entries.
BlocklistPtr expandedFixture()
{
    auto list = std::make_shared<Blocklist>("6F1C2B9E-0D7A-4C55-9E1B-2A3C4D5E6F70", "Deep Work");
    // Replaces the time of construction with a fixed one, without which the literal
    // "2024-03-10T07:30:15Z" in the dictionary test could not match.
    list->updateTime = kUpdated;
    list->blockedAppCategories = {
        std::make_shared<AppCategory>(
            "Games", std::vector{app("chess", "Games", true), app("go", "Games", false)}, true),
        std::make_shared<AppCategory>(
            "Social Networking",
            std::vector{app("chat", "Social Networking", true), app("mail", "Social Networking", false)},
            false),
        std::make_shared<AppCategory>("Music", std::vector{app("player", "Music", false)}, false),
    };
    // The selected entry carries urls and a zhcn text, so the record test can show that both are
    // kept and the dictionary test that both are dropped.
    list->blockedWebsiteCategories = {
        site("Social Networks", {"social.example", "friends.example"}, true, "社交网络"),
        site("Shopping", {"shop.example"}, false)};
    list->blockedWebsites = {site("Video Site", {"video.example"}, true, "视频网站")};
    list->customWebsites = {"forum.example", "news.example"};
    return list;
}

// Apps are held through pointers, so comparing them directly would compare addresses; their
// encoded records are compared instead.
void expectSameApps(const AppCategory& a, const AppCategory& b)
{
    // The size check guards the indexing below. A failed ASSERT leaves just this helper, and the
    // calling test goes on.
    ASSERT_EQ(a.apps.size(), b.apps.size()) << a.name;
    for (std::size_t i = 0; i < a.apps.size(); ++i) {
        EXPECT_EQ(a.apps[i]->encodeRecord(), b.apps[i]->encodeRecord()) << a.name << " app " << i;
    }
}

TEST(BlocklistRecord, RoundTripKeepsEveryFieldAndFlag)
{
    const auto original = expandedFixture();
    original->updateTime += 250ms; // fractions survive the record form
    const json record = original->encodeRecord();
    // The record holds the time as a floating-point number of seconds, not as text like the
    // dictionary form.
    EXPECT_DOUBLE_EQ(record["updateTime"].get<double>(), platform::toReferenceSeconds(original->updateTime));

    // Going through dump and parse shows that the record survives being written as text, not
    // merely being copied in memory.
    const auto back = Blocklist::fromRecord(json::parse(record.dump()));
    EXPECT_EQ(back->uuid, original->uuid);
    EXPECT_EQ(back->name, original->name);
    EXPECT_EQ(back->customWebsites, original->customWebsites);
    // A double count of seconds need not land on the exact clock tick, so both sides are rounded
    // to milliseconds; that is still fine enough to notice a loss of the added 250 ms.
    EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(back->updateTime),
              std::chrono::round<std::chrono::milliseconds>(original->updateTime));
    ASSERT_EQ(back->blockedAppCategories.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->blockedAppCategories[i]->name, original->blockedAppCategories[i]->name);
        EXPECT_EQ(back->blockedAppCategories[i]->block, original->blockedAppCategories[i]->block);
        expectSameApps(*back->blockedAppCategories[i], *original->blockedAppCategories[i]);
    }
    EXPECT_EQ(back->encodeRecord(), record); // urls, zhcn and unselected entries included
}

TEST(BlocklistRecord, AnyBadKeyFailsTheWholeRecord)
{
    // Each case below changes its own copy of this record, so a throw can be put down to that one
    // defect.
    const json good = expandedFixture()->encodeRecord();
    const char* required[] = {
        "uuid",           "name",      "blockedAppCategories", "blockedWebsiteCategories", "blockedWebsites",
        "customWebsites", "updateTime"};
    for (const char* key : required) {
        json missing = good;
        missing.erase(key);
        EXPECT_THROW(Blocklist::fromRecord(missing), RecordDecodingError) << key;
    }
    // The places are JSON pointers: "/blockedAppCategories/0/apps/1/path" is the path of "go" in
    // "Games". A fault that deep must fail the whole blocklist, not just drop the app. The text
    // "true" does not count as a boolean.
    const std::pair<const char*, json> mistyped[] = {
        {"/updateTime", "2024-03-10T07:30:15Z"},
        {"/customWebsites/0", 4},
        {"/blockedAppCategories/0/apps/1/path", nullptr},
        {"/blockedWebsites/0/block", "true"},
    };
    for (const auto& [where, value] : mistyped) {
        json bad = good;
        bad[json::json_pointer(where)] = value;
        EXPECT_THROW(Blocklist::fromRecord(bad), RecordDecodingError) << where;
    }
    // Keys the decoder does not know are ignored, so a record with additional keys still reads.
    json unknown = good;
    unknown["colour"] = "blue";
    EXPECT_NO_THROW(Blocklist::fromRecord(unknown));
}

TEST(BlocklistDictionary, WritesCatalogueNamesOnly)
{
    const json dictionary = expandedFixture()->toJson();
    // "Games" is blocked whole, so its apps are not written. "Social Networking" is not, so it
    // lists its blocked app "chat" and leaves out "mail". "Music" has nothing blocked and
    // disappears, as does the unselected "Shopping". Selected website entries shrink to their
    // names.
    const json expected = {
        {"uuid", "6F1C2B9E-0D7A-4C55-9E1B-2A3C4D5E6F70"},
        {"name", "Deep Work"},
        {"updateTime", "2024-03-10T07:30:15Z"},
        {"blockedAppCategories",
         {{{"name", "Games"}, {"block", true}},
          {{"name", "Social Networking"},
           {"block", false},
           {"apps",
            {{{"name", "chat"},
              {"category", "Social Networking"},
              {"path", "/usr/bin/chat"},
              {"block", true}}}}}}},
        {"blockedWebsiteCategories", {"Social Networks"}},
        {"blockedWebsites", {"Video Site"}},
        {"customWebsites", {"forum.example", "news.example"}},
    };
    EXPECT_EQ(dictionary, expected);

    // When no category qualifies, the key must still be there with an empty array; a null in its
    // place would not compare equal.
    Blocklist onlyUnblocked("u", "n");
    onlyUnblocked.blockedAppCategories = {
        std::make_shared<AppCategory>("Music", std::vector{app("player", "Music", false)}, false)};
    EXPECT_EQ(onlyUnblocked.toJson()["blockedAppCategories"], json::array());
}

TEST(BlocklistDictionary, RoundTripKeepsWhatTheFormNames)
{
    const auto back = Blocklist::fromJson(expandedFixture()->toJson());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->uuid, "6F1C2B9E-0D7A-4C55-9E1B-2A3C4D5E6F70");
    EXPECT_EQ(back->name, "Deep Work");
    EXPECT_EQ(back->updateTime, kUpdated);
    EXPECT_EQ(back->customWebsites, (std::vector<std::string>{"forum.example", "news.example"}));

    // Two of the fixture's three categories return, since "Music" was never written. "Games"
    // returns blocked but without its two apps.
    ASSERT_EQ(back->blockedAppCategories.size(), 2u);
    EXPECT_TRUE(back->blockedAppCategories[0]->block);
    EXPECT_TRUE(back->blockedAppCategories[0]->apps.empty());
    const auto& listed = *back->blockedAppCategories[1];
    EXPECT_FALSE(listed.block);
    ASSERT_EQ(listed.apps.size(), 1u);
    EXPECT_EQ(listed.apps[0]->path, "/usr/bin/chat");
    EXPECT_TRUE(listed.apps[0]->block);

    ASSERT_EQ(back->blockedWebsiteCategories.size(), 1u);
    // A website entry is written as a bare name, so reading it back gives a blocked entry with no
    // urls and no zhcn.
    const auto& entry = *back->blockedWebsiteCategories[0];
    EXPECT_EQ(entry.name, "Social Networks");
    EXPECT_TRUE(entry.block);
    EXPECT_TRUE(entry.urls.empty());
    EXPECT_EQ(entry.zhcn, std::nullopt);
    ASSERT_EQ(back->blockedWebsites.size(), 1u);
    EXPECT_EQ(back->blockedWebsites[0]->name, "Video Site");
}

TEST(BlocklistDictionary, UpdateTimeForms)
{
    // An empty `expected` means that fromJson must refuse the dictionary and return null.
    struct Case {
        json value;
        std::optional<Blocklist::TimePoint> expected;
    };
    // An offset is converted to UTC: 09:30:15 at +02:00 is 07:30:15Z, which is kUpdated. The
    // number 1710055815 names the same instant but is refused, because the value has to be text.
    const Case cases[] = {
        {"2024-03-10T07:30:15Z", kUpdated},
        {"2024-03-10T07:30:15.250Z", kUpdated + 250ms},
        {"2024-03-10T09:30:15+02:00", kUpdated},
        {"2024-03-10T07:30:15", std::nullopt}, // no zone
        {"2024-03-10", std::nullopt},
        {"yesterday", std::nullopt},
        {1710055815, std::nullopt}, // not text
    };
    for (const auto& c : cases) {
        const auto list = Blocklist::fromJson(json{{"name", "n"}, {"updateTime", c.value}});
        if (!c.expected) {
            EXPECT_EQ(list, nullptr) << c.value;
            // A refused case has no list to look into, so the checks below must be skipped.
            continue;
        }
        ASSERT_NE(list, nullptr) << c.value;
        EXPECT_EQ(list->updateTime, *c.expected) << c.value;
    }
    EXPECT_EQ(Blocklist::fromJson(json{{"name", "n"}}), nullptr);
}

TEST(BlocklistDictionary, LenientAboutEverythingButNameAndTime)
{
    EXPECT_EQ(Blocklist::fromJson(json{{"updateTime", "2024-03-10T07:30:15Z"}}), nullptr);
    EXPECT_EQ(Blocklist::fromJson(json{{"name", 5}, {"updateTime", "2024-03-10T07:30:15Z"}}), nullptr);

    // The name and time are good and the rest is mistyped in some way, so a list must come back
    // with the bad parts at their defaults. One wrong element empties its whole array:
    // {"a.example", 3} leaves no custom website at all.
    const auto list = Blocklist::fromJson(json{
        {"name", "n"},
        {"updateTime", "2024-03-10T07:30:15Z"},
        {"uuid", 12},
        {"customWebsites", {"a.example", 3}},
        {"blockedWebsites", {"Video Site", true}},
        {"blockedWebsiteCategories", "Social Networks"},
        // a category without a name is left out; the other is kept
        {"blockedAppCategories", {{{"block", true}}, {{"name", "Games"}, {"block", true}}}},
    });
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->uuid, "");
    EXPECT_TRUE(list->customWebsites.empty());
    EXPECT_TRUE(list->blockedWebsites.empty());
    EXPECT_TRUE(list->blockedWebsiteCategories.empty());
    ASSERT_EQ(list->blockedAppCategories.size(), 1u);
    EXPECT_EQ(list->blockedAppCategories[0]->name, "Games");

    // An element that is not a dictionary drops the entire category list, "Games" included,
    // whereas a dictionary without a name costs only itself.
    const auto mixedCategories =
        Blocklist::fromJson(json{{"name", "n"},
                                 {"updateTime", "2024-03-10T07:30:15Z"},
                                 {"blockedAppCategories", {{{"name", "Games"}}, 1}}});
    ASSERT_NE(mixedCategories, nullptr);
    EXPECT_TRUE(mixedCategories->blockedAppCategories.empty());
}

TEST(BlocklistJsonData, EchoesUtf8AndReportsParseErrors)
{
    const std::string body = R"({"name":"Lesen","updateTime":"2024-03-10T07:30:15Z"})";
    // GoogleTest allows one capture of standard output at a time, so each CaptureStdout is ended
    // by GetCapturedStdout before the next begins.
    testing::internal::CaptureStdout();
    const auto list = Blocklist::fromJsonData(body);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), body + "\n");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->name, "Lesen");

    testing::internal::CaptureStdout();
    EXPECT_EQ(Blocklist::fromJsonData("{not json"), nullptr);
    const std::string notJson = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this is a prefix test. The parser's
    // own wording after the colon is left open.
    EXPECT_EQ(notJson.rfind("{not json\nFailed to decode blocklist: ", 0), 0u) << notJson;

    // A number out of double range is a decoding failure too, not an exception for the caller.
    const std::string overflow = R"({"name":"n","updateTime":"2024-03-10T07:30:15Z","n":1e999})";
    // 1e999 is well-formed JSON, but nlohmann reports it as an out-of-range error, not a parse
    // error; a handler for parse errors alone would let it escape.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Blocklist::fromJsonData(overflow), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(overflow + "\nFailed to decode blocklist: ", 0),
              0u);

    // Not an object, or refused: silent apart from the echo. Bytes that are not UTF-8: no echo.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Blocklist::fromJsonData("[1]"), nullptr);
    EXPECT_EQ(Blocklist::fromJsonData(R"({"name":"x"})"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[1]\n{\"name\":\"x\"}\n");

    testing::internal::CaptureStdout();
    // \xC3 opens a two-byte UTF-8 sequence and \x28 cannot continue one. The failure line must
    // therefore be the very first output.
    EXPECT_EQ(Blocklist::fromJsonData("\"\xC3\x28\""), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Failed to decode blocklist: ", 0), 0u);
}

TEST(BlocklistBody, IsBase64OfTheCompactDictionary)
{
    const auto list = expandedFixture();
    const std::string body = list->toBody();
    // The body is one unbroken run of Base64, with no line wrapping.
    EXPECT_EQ(body.find_first_of("\n\r "), std::string::npos);
    const auto decoded = platform::base64Decode(body);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(json::parse(*decoded), list->toJson());

    // This capture only keeps the echo out of the test's output; its text is not checked.
    testing::internal::CaptureStdout();
    const auto back = Blocklist::fromJsonData(*decoded);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(back, nullptr);
    // Decoding lost the urls and the apps of "Games", but toJson does not write those either, so
    // encoding again gives the same text.
    EXPECT_EQ(back->toBody(), body); // names survive, so the body is stable
}

// Here a category's apps are plain names, not dictionaries. The entry with a numeric uuid stands
// before "builtin-focus", so the search has to pass over it, and the later duplicate must lose to
// the earlier one.
const char* const kBuiltinFile = R"({
  "version": 3,
  "blocklists": [
    {"uuid": "exceptionlist", "name": "Exception List", "isExceptionList": true,
     "blockedAppCategories": [{"name": "Productivity", "apps": ["Terminal"], "block": false}],
     "customWebsites": ["docs.example"]},
    {"uuid": 17, "name": "No uuid text"},
    {"uuid": "builtin-focus", "name": "Focus",
     "blockedAppCategories": [{"name": "Games"},
                              {"name": "Social Networking", "apps": ["Chat", "Mail"], "block": false},
                              {"apps": ["Orphan"], "block": "no"},
                              {"name": "Music", "apps": ["Player", 4]}],
     "blockedWebsiteCategories": ["Social Networks", "Video"],
     "blockedWebsites": ["Forum"],
     "customWebsites": ["a.example", "b.example"]},
    {"uuid": "builtin-focus", "name": "Second of the same uuid"}
  ]
})";

TEST(BlocklistBuiltin, ReadsTheFirstEntryWithTheUuid)
{
    // Rounded down because updateTime is a whole second: if now is 10.7 s, the list may say 10 s,
    // which would fail against an unrounded bound.
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto list = Blocklist::fromBuiltinJson("builtin-focus", kBuiltinFile);
    EXPECT_EQ(list->uuid, "builtin-focus");
    EXPECT_EQ(list->name, "Focus");
    EXPECT_GE(list->updateTime, before);
    EXPECT_EQ(list->updateTime, std::chrono::floor<std::chrono::seconds>(list->updateTime));

    const auto& categories = list->blockedAppCategories;
    // All four categories are kept, including the nameless one that fromJson would leave out.
    ASSERT_EQ(categories.size(), 4u);
    // Without "block" a category is blocked whole; without a text "block" too.
    EXPECT_EQ(categories[0]->name, "Games");
    EXPECT_TRUE(categories[0]->block);
    EXPECT_TRUE(categories[0]->apps.empty());
    EXPECT_FALSE(categories[1]->block);
    ASSERT_EQ(categories[1]->apps.size(), 2u);
    EXPECT_EQ(categories[1]->apps[1]->name, "Mail");
    // The file gives only the app's name, so its category comes from the enclosing entry, its path
    // stays empty, and being listed makes it blocked.
    EXPECT_EQ(categories[1]->apps[1]->category, "Social Networking");
    EXPECT_EQ(categories[1]->apps[1]->path, "");
    EXPECT_TRUE(categories[1]->apps[1]->block);
    EXPECT_EQ(categories[2]->name, ""); // kept with an empty name
    EXPECT_TRUE(categories[2]->block);
    EXPECT_EQ(categories[2]->apps.size(), 1u);
    EXPECT_TRUE(categories[3]->apps.empty()); // a number among the names drops the list

    ASSERT_EQ(list->blockedWebsiteCategories.size(), 2u);
    EXPECT_EQ(list->blockedWebsiteCategories[1]->name, "Video");
    EXPECT_TRUE(list->blockedWebsiteCategories[1]->block);
    ASSERT_EQ(list->blockedWebsites.size(), 1u);
    EXPECT_EQ(list->customWebsites, (std::vector<std::string>{"a.example", "b.example"}));

    // The built-in form goes through the record and dictionary forms like any other blocklist.
    const auto viaRecord = Blocklist::fromRecord(list->encodeRecord());
    EXPECT_EQ(viaRecord->encodeRecord(), list->encodeRecord());
    const auto viaDictionary = Blocklist::fromJson(list->toJson());
    ASSERT_NE(viaDictionary, nullptr);
    // The dictionaries are compared, not the records: "Orphan" sits in a category blocked whole,
    // so the dictionary form does not carry it.
    EXPECT_EQ(viaDictionary->toJson(), list->toJson());
}

TEST(BlocklistBuiltin, NeverFailsAndAlwaysCarriesTheAskedUuid)
{
    // In the fourth case the wanted entry is valid and comes first, yet the stray 3 beside it
    // spoils the file, and the result has an empty name instead of "x".
    const std::pair<const char*, std::string> cases[] = {
        {"unknown uuid", kBuiltinFile},
        {"not JSON", "{oops"},
        {"top level a list", "[]"},
        {"an entry that is not an object", R"({"blocklists": [{"uuid": "wanted", "name": "x"}, 3]})"},
        {"empty bytes", ""},
    };
    // One capture spans all the cases: unlike fromJsonData, this reader prints nothing, not even
    // for text that is not JSON.
    testing::internal::CaptureStdout();
    for (const auto& [what, bytes] : cases) {
        const auto list = Blocklist::fromBuiltinJson("wanted", bytes);
        ASSERT_NE(list, nullptr) << what;
        EXPECT_EQ(list->uuid, "wanted") << what;
        EXPECT_EQ(list->name, "") << what;
        EXPECT_TRUE(list->blockedAppCategories.empty() && list->blockedWebsiteCategories.empty() &&
                    list->blockedWebsites.empty() && list->customWebsites.empty())
            << what;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(BlocklistConstruction, StartsEmptyAtTheCurrentWholeSecond)
{
    // The lower bound is rounded down and the upper one is not, which brackets a time cut to whole
    // seconds even when the second changes between the two readings.
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const Blocklist fresh("uuid", "");
    const auto after = std::chrono::system_clock::now();
    EXPECT_GE(fresh.updateTime, before);
    EXPECT_LE(fresh.updateTime, after);
    EXPECT_EQ(fresh.updateTime, std::chrono::floor<std::chrono::seconds>(fresh.updateTime));
    EXPECT_TRUE(fresh.blockedAppCategories.empty());
    EXPECT_TRUE(fresh.customWebsites.empty());
}

} // namespace
} // namespace calmora
