/*
 * Checks how installed applications become a catalogue of named categories, how that catalogue is
 * sorted, and how an application is found by its program or Flatpak id. Several tests hand
 * AppListQuery a fake directory, the sorting tests push categories into it by hand, and the last
 * one scans desktop entry files reached through redirected environment variables. With a
 * directory, queryApplications() has to run before categories or lookups are read. The shared
 * catalogue outlives a test, so the test that uses it clears it before and after.
 */
#include <gtest/gtest.h>

#include "blocklists/AppListQuery.h"
#include "blocklists/ApplicationCategoryNames.h"
#include "blocklists/BlocklistExpansion.h"
#include "blocklists/BlocklistSelections.h"
#include "platform/DesktopEntryFixture.h"
#include "platform/FakeApplicationDirectory.h"
#include "values/NameComparison.h"

namespace calmora {
namespace {

using platform::FakeApplicationDirectory;
using platform::InstalledApplication;

// An application whose desktop entry is named after its program, unless given.
InstalledApplication app(std::string name, std::string executable, std::vector<std::string> categories,
                         std::string entry = {}, std::string flatpakId = {})
{
    // The entry name becomes the path, which tells applications apart: "/usr/games/chess-a"
    // without an entry gives "/apps/chess-a.desktop". Two applications on one program need
    // explicit entries, or both would get the same path.
    if (entry.empty())
        entry = std::filesystem::path(executable).filename().string();
    return {std::move(name), std::move(executable), std::move(categories), "/apps/" + entry + ".desktop",
            std::move(flatpakId)};
}

// Keeps the stored order, so one comparison checks both which categories exist and how they are
// sorted.
std::vector<std::string> categoryNames(const AppListQuery& query)
{
    std::vector<std::string> names;
    for (const auto& category : query.categories)
        names.push_back(category->name);
    return names;
}

std::vector<std::string> appNames(const AppCategory& category)
{
    std::vector<std::string> names;
    for (const auto& info : category.apps)
        names.push_back(info->name);
    return names;
}

TEST(ApplicationCategoryName, MapsDesktopCategoriesOntoDisplayNames)
{
    // The inputs keep the order of a desktop entry. An additional category can decide the result:
    // {"Network"} alone gives Utilities, with "WebBrowser" it gives Productivity. Matching is
    // case-sensitive, so "game" ends in Other like an unknown or empty list.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"Game"}, "Games"},
        {{"Game", "ArcadeGame"}, "Games"},
        {{"Development", "IDE"}, "Developer Tools"},
        {{"Office", "WordProcessor"}, "Productivity"},
        {{"Office", "Finance"}, "Finance"},
        {{"Network", "InstantMessaging"}, "Social Networking"},
        {{"Network", "Chat"}, "Social Networking"},
        {{"Network", "WebBrowser"}, "Productivity"},
        {{"Network"}, "Utilities"},
        {{"AudioVideo", "Audio", "Player"}, "Music"},
        {{"AudioVideo", "Video", "Player"}, "Video"},
        {{"AudioVideo"}, "Music"},
        {{"Graphics", "RasterGraphics"}, "Graphics Design"},
        {{"Graphics", "Photography"}, "Photography"},
        {{"Education", "Math"}, "Education"},
        {{"System", "Settings"}, "Utilities"},
        {{"GTK", "Utility", "TextEditor"}, "Utilities"},
        {{"Network", "News"}, "News"},
        // The more specific category wins over a main one listed first; equals keep the entry's order.
        {{"Utility", "InstantMessaging", "Email"}, "Social Networking"},
        {{"game"}, "Other"},
        {{"X-Vendor-Thing"}, "Other"},
        {{}, "Other"},
    };
    for (const auto& [categories, expected] : cases) {
        // Goes into the failure message, as all cases share one expectation: {"Office", "Finance"}
        // prints as "Office;Finance;".
        std::string listed;
        for (const auto& category : categories)
            listed += category + ";";
        EXPECT_EQ(applicationCategoryName(categories), expected) << listed;
    }
}

TEST(AppListQuery, GroupsSortsAndSkipsOnlyOurOwnProgram)
{
    // Two entries differ only by case and folder: "Calmora" is dropped, "calmora" in /opt/other
    // has to stay. chess-b is listed before chess-a so that a sort that falls back to the path
    // would show.
    AppListQuery query(std::make_shared<FakeApplicationDirectory>(std::vector<InstalledApplication>{
        app("Tetris", "/usr/games/tetris", {"Game", "BlocksGame"}),
        app("Code", "/usr/share/code/code", {"Development", "IDE"}),
        app("Calmora", "/opt/calmora/Calmora", {"Utility"}),
        app("calmora", "/opt/other/calmora", {"Utility"}),
        app("Chess", "/usr/games/chess-b", {"Game", "BoardGame"}),
        app("Chess", "/usr/games/chess-a", {"Game"}),
        app("aisleriot", "/usr/games/sol", {"Game", "CardGame"}),
        app("Unknown", "/usr/bin/unknown", {}),
    }));
    query.queryApplications();

    EXPECT_TRUE(query.queried);
    // Eight applications go in and one is dropped; the other seven fall into four categories,
    // which come out sorted by name.
    EXPECT_EQ(categoryNames(query),
              (std::vector<std::string>{"Developer Tools", "Games", "Other", "Utilities"}));
    const auto& games = *query.categories[1];
    // Upper case before lower case; equal names keep the listing order.
    EXPECT_EQ(appNames(games), (std::vector<std::string>{"Chess", "Chess", "Tetris", "aisleriot"}));
    // chess-b was listed first and stays first among the equal names, so the sort has to be
    // stable.
    EXPECT_EQ(games.apps[0]->path, "/apps/chess-b.desktop");
    EXPECT_EQ(games.apps[2]->category, "Games");
    // A fresh catalogue carries no selection, neither on the category nor on its applications.
    EXPECT_FALSE(games.block);
    EXPECT_FALSE(games.apps[2]->block);
    EXPECT_EQ(appNames(*query.categories[3]), (std::vector<std::string>{"calmora"}));
}

// Flatpak applications all start through the launcher, script applications through one interpreter:
// each desktop entry stays an application of its own, in the catalogue, in a whole-category block and
// in the editor's selection.
TEST(AppListQuery, ApplicationsSharingAProgramStayApart)
{
    // Two pairs share a program, the first with Flatpak ids and the second without. A catalogue
    // keyed by executable would end up with two applications instead of four.
    AppListQuery query(std::make_shared<FakeApplicationDirectory>(std::vector<InstalledApplication>{
        app("Notes", "/opt/tools/flatpak", {"Office"}, "org.example.Notes", "org.example.Notes"),
        app("Paint", "/opt/tools/flatpak", {"Office"}, "org.example.Paint", "org.example.Paint"),
        app("Sheets", "/opt/tools/python", {"Office"}, "sheets"),
        app("Slides", "/opt/tools/python", {"Office"}, "slides"),
    }));
    query.queryApplications();
    ASSERT_EQ(query.categories.size(), 1u);
    const auto& office = *query.categories[0];
    EXPECT_EQ(appNames(office), (std::vector<std::string>{"Notes", "Paint", "Sheets", "Slides"}));

    Blocklist whole("u", "List");
    // A whole-category block holds just the name and the flag. expandAppCategories() fills in the
    // applications from the catalogue's category of that name.
    whole.blockedAppCategories = {
        std::make_shared<AppCategory>(office.name, std::vector<AppInfoPtr>{}, true)};
    expandAppCategories(whole, query.categories);
    EXPECT_EQ(appNames(*whole.blockedAppCategories[0]), appNames(office));

    // Ticks the applications in the catalogue itself: the pointers are shared, so
    // collectAppSelections() sees the flags through query.categories. The category's own flag
    // stays false, so the selection rests on the applications alone.
    for (const auto& info : office.apps)
        info->block = true;
    Blocklist picked("u", "List");
    collectAppSelections(picked, query.categories);
    EXPECT_EQ(appNames(*picked.blockedAppCategories[0]), appNames(office));

    // Compares pointers: the lookup returns the catalogue's own entry. An empty id matches
    // nothing, although Sheets and Slides have an empty Flatpak id themselves.
    EXPECT_EQ(query.applicationForFlatpakId("org.example.Paint"), office.apps[1]);
    EXPECT_EQ(query.applicationForFlatpakId("org.example.Other"), nullptr);
    EXPECT_EQ(query.applicationForFlatpakId(""), nullptr);
    // The launcher tells no sandbox apart; one interpreter gives the first of its applications.
    EXPECT_EQ(query.applicationForExecutable("/opt/tools/flatpak"), nullptr);
    EXPECT_EQ(query.applicationForExecutable("/opt/tools/python"), office.apps[2]);
}

TEST(AppListQuery, SortPutsCategoriesWithoutNameLast)
{
    // No directory is needed, since the categories are pushed by hand and queryApplications() is
    // not called.
    AppListQuery query(nullptr);
    for (const char* name : {"", "b", "B", "", "a"})
        query.categories.push_back(std::make_shared<AppCategory>(name, std::vector<AppInfoPtr>{}, false));
    query.categories[0]->block = true; // tells the two unnamed ones apart
    query.sortCategories();
    EXPECT_EQ(categoryNames(query), (std::vector<std::string>{"B", "a", "b", "", ""}));
    // The flagged category was pushed first and is now the first of the two unnamed ones, at index
    // 3, so equal names keep their order.
    EXPECT_TRUE(query.categories[3]->block);
}

TEST(AppListQuery, SortComparesCanonicallyComposedNames)
{
    AppListQuery query(nullptr);
    // "Éa" decomposed (E, combining acute) would sort before "F" by raw code points; composed it is
    // U+00C9 and sorts after "Z". Equal once composed, the two spellings keep their order.
    const std::string decomposed = "E\u0301a";
    const std::string composed = "\u00C9a";
    std::vector<AppInfoPtr> apps;
    for (const std::string& name : {decomposed, std::string("Z"), composed, std::string("F")})
        apps.push_back(std::make_shared<AppInfo>(name, "Games", "/apps/" + name, false));
    // Uses the decomposed name for a category too: by raw bytes it starts with "E" and would come
    // before "G". One sortCategories() call sorts the categories and the applications inside them.
    query.categories.push_back(std::make_shared<AppCategory>(decomposed, apps, false));
    query.categories.push_back(std::make_shared<AppCategory>("G", std::vector<AppInfoPtr>{}, false));
    query.sortCategories();

    // Composition serves the comparison only; the names keep the spelling they came with.
    EXPECT_EQ(categoryNames(query), (std::vector<std::string>{"G", decomposed}));
    EXPECT_EQ(appNames(*query.categories[1]), (std::vector<std::string>{"F", "Z", decomposed, composed}));
    EXPECT_EQ(canonicallyComposed(decomposed), composed);
    EXPECT_EQ(canonicallyComposed("\xff\xfe"), "\xff\xfe"); // not UTF-8: left as it is
}

TEST(AppListQuery, UnlistableFolderGivesAnEmptyCatalogue)
{
    // The nullopt stands for a listing that failed, unlike an empty vector, which lists no
    // applications. `queried` stays false to tell the two apart.
    AppListQuery query(std::make_shared<FakeApplicationDirectory>(std::nullopt));
    query.queryApplications();
    EXPECT_FALSE(query.queried);
    EXPECT_TRUE(query.categories.empty());
}

TEST(AppListQuery, SharedCatalogueScansTheDesktopEntriesAndFindsRunningPrograms)
{
    test::TempHome home;
    test::DesktopEntryFixture fixture;
    // The data folders and PATH lead into the fixture, so applications installed on the machine
    // cannot slip into the expected list. This has to be in place before shared() scans.
    test::ScopedEnv dataDirs("XDG_DATA_DIRS",
                             test::DesktopEntryFixture::entriesFolder().string() + "/system");
    test::ScopedEnv path("PATH", fixture.binFolder().string());
    // create_directory_symlink() makes only the link itself, so the folder that holds it must
    // exist first.
    std::filesystem::create_directories(home.dataHome());
    std::filesystem::create_directory_symlink(test::DesktopEntryFixture::userApplications(),
                                              home.dataHome() / "applications");
    AppListQuery::clearShared();

    const auto first = AppListQuery::shared();
    EXPECT_EQ(AppListQuery::shared(false), first);
    EXPECT_EQ(categoryNames(*first),
              (std::vector<std::string>{"Games", "Productivity", "Social Networking", "Utilities", "Video"}));

    // The player entry runs a symlink: both the link and its target find the application.
    const auto player = first->applicationForExecutable(fixture.binFolder() / "player-link");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->name, "Player");
    EXPECT_EQ(first->applicationForExecutable(fixture.program("real-player")), player);
    // Linux adds " (deleted)" to the path of a running program whose file was removed or replaced,
    // for instance by an update. Such a program still has to be found.
    EXPECT_EQ(first->applicationForExecutable(fixture.program("real-player").string() + " (deleted)"),
              player);
    EXPECT_EQ(first->applicationForExecutable("/usr/bin/no-such-program"), nullptr);

    // Passing true replaces the kept catalogue with a new object; after clearShared() even
    // shared(false) has to build another.
    const auto reloaded = AppListQuery::shared(true);
    EXPECT_NE(reloaded, first);
    AppListQuery::clearShared();
    EXPECT_NE(AppListQuery::shared(false), reloaded);
    // The call above left a catalogue built from the fixture's folders, which later tests must not
    // get.
    AppListQuery::clearShared();
}

} // namespace
} // namespace calmora
