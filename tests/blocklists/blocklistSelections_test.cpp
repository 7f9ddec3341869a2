/*
 * Pins down how a blocklist's named choices become concrete urls and apps, and how they travel to
 * and from an editor's lists. The expansion tests run each expansion twice, because repeating it
 * adds up for websites and changes nothing for apps. The selection tests apply a blocklist by
 * setting block flags on editor entries, then collect those flags back into a blocklist. Entries
 * are shared pointers, so flags change through const vectors, and comparing pointers shows whether
 * an object was shared or copied.
 */
#include <gtest/gtest.h>

#include "blocklists/BlocklistExpansion.h"
#include "blocklists/BlocklistSelections.h"

namespace calmora {
namespace {

AppInfoPtr app(const std::string& name, const std::string& path, bool block = false)
{
    return std::make_shared<AppInfo>(name, "", path, block);
}

AppCategoryPtr category(const std::string& name, std::vector<AppInfoPtr> apps, bool block = false)
{
    return std::make_shared<AppCategory>(name, std::move(apps), block);
}

// Unlike the helpers above, this one blocks by default, as entries on the blocklist side mostly
// need it; catalogue and editor entries pass false.
WebsiteCategoryPtr site(const std::string& name, std::vector<std::string> urls = {}, bool block = true)
{
    return std::make_shared<WebsiteCategory>(name, std::nullopt, std::move(urls), block);
}

std::vector<std::string> appNames(const AppCategory& c)
{
    std::vector<std::string> names;
    for (const auto& a : c.apps)
        names.push_back(a->name);
    return names;
}

// The path is meant to name no file, so the entries assigned here are the whole catalogue.
// "Social" and "social" differ only in case, which lets a test tell exact matching from matching
// that ignores case.
Websites catalogue()
{
    Websites websites(std::string("/nonexistent/websites.json"));
    websites.categories = {site("Social", {"a.com", "b.com"}, false), site("social", {"lower.com"}, false)};
    websites.websites = {site("Tube", {"tube.com", "m.tube.com"}, false)};
    return websites;
}

TEST(BlocklistExpansion, WebsitesMatchExactlyAndGrowOnEveryExpansion)
{
    // Building the catalogue tries to load a missing file and prints an error, so that output is
    // captured and dropped.
    testing::internal::CaptureStdout();
    const Websites websites = catalogue();
    testing::internal::GetCapturedStdout();

    Blocklist blocklist("u", "List");
    blocklist.blockedWebsiteCategories = {site("Social"), site("SOCIAL"), site("Social", {}, false)};
    blocklist.blockedWebsites = {site("Tube")};
    expandWebsiteCategories(blocklist, websites);
    expandWebsiteCategories(blocklist, websites);

    // Each run appends the catalogue's urls without looking for ones already there: two urls times
    // two runs gives four.
    EXPECT_EQ(blocklist.blockedWebsiteCategories[0]->urls,
              (std::vector<std::string>{"a.com", "b.com", "a.com", "b.com"}));
    EXPECT_TRUE(blocklist.blockedWebsiteCategories[1]->urls.empty()); // case counts for websites
    EXPECT_TRUE(blocklist.blockedWebsiteCategories[2]->urls.empty()); // not blocked
    EXPECT_EQ(blocklist.blockedWebsites[0]->urls.size(), 4u);
}

TEST(BlocklistExpansion, WholeAppCategoriesMergeOnceIgnoringCase)
{
    // Kept in variables so that the test can later compare pointers, not just names.
    const auto chess = app("Chess", "/usr/games/chess");
    const auto tetris = app("Tetris", "/usr/games/tetris");
    const std::vector<AppCategoryPtr> installed{category("Games", {chess, tetris}),
                                                category("Video", {app("Vid", "/v")})};

    Blocklist blocklist("u", "List");
    // As built-in blocklists name them: by name only, without a path.
    blocklist.blockedAppCategories = {category("games", {app("TETRIS", "", true)}, true),
                                      category("Video", {}, false), category("Nowhere", {}, true)};
    expandAppCategories(blocklist, installed);
    // The second run must add nothing, since by now both names are in the list.
    expandAppCategories(blocklist, installed);

    const auto& games = *blocklist.blockedAppCategories[0];
    // "TETRIS" has no path, yet it counts as the installed "Tetris" by name, so only "Chess" is
    // appended. The blocklist's own entry keeps its place and spelling.
    EXPECT_EQ(appNames(games), (std::vector<std::string>{"TETRIS", "Chess"}));
    EXPECT_EQ(games.apps[1], chess); // the catalogue's own object
    // "Video" is installed but not blocked as a whole, while "Nowhere" is blocked but has no
    // installed counterpart; neither gains apps.
    EXPECT_TRUE(blocklist.blockedAppCategories[1]->apps.empty());
    EXPECT_TRUE(blocklist.blockedAppCategories[2]->apps.empty());
}

TEST(BlocklistSelections, CollectAppSelections)
{
    const auto a = app("A", "/a", true);
    // Another name but the same path as `a`, to show that duplicates are recognised by path.
    const auto sameAsA = app("A2", "/a", true);
    const auto b = app("B", "/b", false);
    const std::vector<AppCategoryPtr> editor{
        category("Whole", {app("X", "/x", true), app("Y", "/y", true)}, false),
        category("Partly", {a, b, sameAsA}),
        category("None", {app("Z", "/z")}, true),
    };
    Blocklist blocklist("u", "List");
    // An earlier choice that must be gone afterwards: collecting replaces the list instead of
    // adding to it.
    blocklist.blockedAppCategories = {category("Old", {}, true)};
    collectAppSelections(blocklist, editor);

    // What counts is the apps' flags, not the category's own. "Whole" is unflagged but has every
    // app marked, so it is collected as blocked; "None" is flagged but has no marked app, so it is
    // left out.
    ASSERT_EQ(blocklist.blockedAppCategories.size(), 2u);
    const auto& whole = *blocklist.blockedAppCategories[0];
    EXPECT_EQ(whole.name, "Whole");
    EXPECT_TRUE(whole.block);
    EXPECT_EQ(appNames(whole), (std::vector<std::string>{"X", "Y"}));
    const auto& partly = *blocklist.blockedAppCategories[1];
    EXPECT_FALSE(partly.block);
    // Of the three apps, `b` is unmarked and `sameAsA` repeats the path "/a", so one remains, and
    // the first one wins.
    ASSERT_EQ(partly.apps.size(), 1u);
    EXPECT_EQ(partly.apps[0], a);
}

TEST(BlocklistSelections, ApplyAppSelectionsMarksAndNeverClears)
{
    const std::vector<AppCategoryPtr> editor{
        category("Games", {app("Chess", "/c"), app("Tetris", "/t")}),
        category("Video", {app("Player", "/p"), app("Editor", "/e", true)}),
    };
    Blocklist blocklist("u", "List");
    // Three kinds of choice: a whole category that lists no apps, single apps named without a path
    // (one of them absent from the editor), and a category the editor does not have.
    blocklist.blockedAppCategories = {category("Games", {}, true),
                                      category("Video", {app("Player", "", false), app("Uninstalled", "")}),
                                      category("Gone", {app("Chess", "")}, true)};
    applyAppSelections(blocklist, editor);

    EXPECT_TRUE(editor[0]->block);
    EXPECT_TRUE(editor[0]->apps[0]->block && editor[0]->apps[1]->block);
    // Both apps end up marked, yet applying leaves the category's own flag as it was.
    EXPECT_FALSE(editor[1]->block);
    EXPECT_TRUE(editor[1]->apps[0]->block); // the listed app's own flag is not consulted
    EXPECT_TRUE(editor[1]->apps[1]->block); // already marked, stays marked

    // Applying and collecting back gives the same choices.
    Blocklist collected("u", "List");
    collectAppSelections(collected, editor);
    ASSERT_EQ(collected.blockedAppCategories.size(), 2u);
    EXPECT_TRUE(collected.blockedAppCategories[0]->block);
    // "Uninstalled" has no editor entry and so drops out, while "Editor" joins because it was
    // marked before the blocklist was applied.
    EXPECT_EQ(appNames(*collected.blockedAppCategories[1]), (std::vector<std::string>{"Player", "Editor"}));
}

TEST(BlocklistSelections, WebsiteSelectionsRoundTrip)
{
    const std::vector<WebsiteCategoryPtr> editorCategories{site("Social", {"a.com"}, false),
                                                           site("News", {}, false)};
    const std::vector<WebsiteCategoryPtr> editorWebsites{site("Tube", {"tube.com"}, false)};
    Blocklist blocklist("u", "List");
    blocklist.blockedWebsiteCategories = {site("Social"), site("Removed From Catalogue")};
    blocklist.blockedWebsites = {site("Tube", {}, false)};
    blocklist.customWebsites = {"typed.example"};

    applyWebsiteSelections(blocklist, editorCategories, editorWebsites);
    EXPECT_TRUE(editorCategories[0]->block);
    EXPECT_FALSE(editorCategories[1]->block);
    // For websites the blocklist entry's own flag does count: "Tube" is listed but unblocked, so
    // the editor's entry stays unmarked.
    EXPECT_FALSE(editorWebsites[0]->block);

    collectWebsiteSelections(blocklist, editorCategories, editorWebsites);
    ASSERT_EQ(blocklist.blockedWebsiteCategories.size(), 1u);
    EXPECT_EQ(blocklist.blockedWebsiteCategories[0],
              editorCategories[0]); // the editor's object, urls and all
    EXPECT_TRUE(blocklist.blockedWebsites.empty());
    // Typed-in websites have no editor entry, so applying and collecting must both leave them
    // alone.
    EXPECT_EQ(blocklist.customWebsites, (std::vector<std::string>{"typed.example"}));

    // The blocklist now holds this same object, so the flag changes there too; collecting again
    // must still drop the entry from the list.
    editorCategories[0]->block = false;
    collectWebsiteSelections(blocklist, editorCategories, editorWebsites);
    EXPECT_TRUE(blocklist.blockedWebsiteCategories.empty() && blocklist.blockedWebsites.empty());
}

} // namespace
} // namespace calmora
