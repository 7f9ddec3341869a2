/*
 * Checks how the website catalogue is read from JSON: which fields reach the entries, which faults
 * are passed over, which end the load, and where the default file lies. Faulty texts go through a
 * helper that writes each one to a fresh temporary folder and returns the load's result, its
 * output and the names in both lists. Errors are printed to stdout, not thrown, so the tests
 * capture it and look for a fixed prefix.
 */
#include <gtest/gtest.h>

#include "blocklists/Websites.h"
#include "support/TempDir.h"

namespace calmora {
namespace {

std::vector<std::string> names(const std::vector<WebsiteCategoryPtr>& entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back(entry->name);
    return result;
}

// Holds copies, so the result outlives the catalogue and the temporary folder it came from.
struct LoadResult {
    bool loaded;
    std::string printed;
    std::vector<std::string> categories;
    std::vector<std::string> websites;
};

LoadResult loadText(const std::string& text)
{
    test::TempDir dir;
    test::writeFile(dir.path() / "websites.json", text);
    // Start from an empty catalogue (a missing file) to see what load() itself reads and prints.
    testing::internal::CaptureStdout();
    Websites catalogue((dir.path() / "absent.json").string());
    // Drops the missing file's message and ends the first capture, which must happen before the
    // next begins, since only one stdout capture can be active at a time.
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const bool loaded = catalogue.load((dir.path() / "websites.json").string());
    return {loaded, testing::internal::GetCapturedStdout(), names(catalogue.categories),
            names(catalogue.websites)};
}

TEST(Websites, ReadsEntriesWithUrlsAndOptionalChineseName)
{
    test::TempDir dir;
    test::writeFile(dir.path() / "w.json", R"({"version": 7, "extra": 1,
        "categories": [{"name": "Social", "zhcn": "社交", "urls": ["a.com", "b.com"], "other": true},
                       {"name": "Video", "zhcn": 5, "urls": []}],
        "websites": [{"name": "News Site", "urls": ["news.example"]}]})");
    const Websites catalogue((dir.path() / "w.json").string());

    ASSERT_EQ(catalogue.categories.size(), 2u);
    const auto& social = *catalogue.categories[0];
    EXPECT_EQ(social.name, "Social");
    EXPECT_EQ(social.zhcn, "社交");
    EXPECT_EQ(social.urls, (std::vector<std::string>{"a.com", "b.com"}));
    // Entries start out unblocked; the file only says what exists, not what is chosen.
    EXPECT_FALSE(social.block);
    // A "zhcn" of the wrong type counts as absent and the entry is kept, whereas a wrong type
    // among the urls ends the load.
    EXPECT_EQ(catalogue.categories[1]->zhcn, std::nullopt);
    EXPECT_EQ(names(catalogue.websites), (std::vector<std::string>{"News Site"}));
}

TEST(Websites, FaultyFilesAndEntries)
{
    const std::string prefix = "Error reading website.json: ";
    // In each case below `printsError` is the opposite of `loaded`: a load that succeeds stays
    // quiet even when it drops a list, and one that fails says so.
    struct Case {
        const char* text;
        bool loaded;
        bool printsError;
        std::vector<std::string> categories;
        std::vector<std::string> websites;
    };
    // Wrongly shaped containers are passed over, while a fault inside an entry ends the load.
    // Categories are read before websites, so when "B" lacks its urls, "A" stays and neither "C"
    // nor "W" is reached.
    const std::vector<Case> cases{
        {"not json", false, true, {}, {}},
        {R"([{"name": "x", "urls": []}])", true, false, {}, {}},
        // One element that is not an object drops the whole list, the other list is still read.
        {R"({"categories": [{"name": "A", "urls": []}, 3], "websites": [{"name": "W", "urls": []}]})",
         true,
         false,
         {},
         {"W"}},
        {R"({"categories": {"name": "A"}, "websites": "x"})", true, false, {}, {}},
        // A faulty entry ends the load; what came before it stays.
        {R"({"categories": [{"name": "A", "urls": []}, {"name": "B"}, {"name": "C", "urls": []}],
             "websites": [{"name": "W", "urls": []}]})",
         false,
         true,
         {"A"},
         {}},
        {R"({"categories": [{"urls": []}]})", false, true, {}, {}},
        {R"({"categories": [{"name": "A", "urls": ["ok", 1]}]})", false, true, {}, {}},
    };
    for (const auto& c : cases) {
        const auto result = loadText(c.text);
        EXPECT_EQ(result.loaded, c.loaded) << c.text;
        // Only the prefix is compared, which leaves the wording of the detail after it open.
        EXPECT_EQ(result.printed.starts_with(prefix), c.printsError)
            << c.text << " printed: " << result.printed;
        EXPECT_EQ(result.categories, c.categories) << c.text;
        EXPECT_EQ(result.websites, c.websites) << c.text;
    }
}

TEST(Websites, EmptyPathReadsTheBaseFolderCatalogue)
{
    test::TempHome home;
    testing::internal::CaptureStdout();
    // This has to come before the file is written below, as it relies on the temporary home having
    // no catalogue yet.
    const Websites missing;
    EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Error reading website.json: "));
    EXPECT_TRUE(missing.categories.empty() && missing.websites.empty());

    std::filesystem::create_directories(home.baseFolder());
    test::writeFile(home.baseFolder() / "websites.json",
                    R"({"categories": [{"name": "Games", "urls": ["g.com"]}]})");
    EXPECT_EQ(Websites::defaultPath(), (home.baseFolder() / "websites.json").string());
    // A new object reads the file afresh, so the earlier failed load has no effect on it.
    EXPECT_EQ(names(Websites().categories), (std::vector<std::string>{"Games"}));
}

} // namespace
} // namespace calmora
