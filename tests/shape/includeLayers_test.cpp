// The shape of the tree: every #include under src/ and tests/ points down the layer order of
// docs/architecture.md (its "Layer order" table), never up and never sideways to a folder of the same
// layer. A test follows the layer of the folder it mirrors; one that puts its area's pages in the main
// window follows the layer of app/shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = fs::path(CALMORA_TEST_SOURCE_DIR).parent_path().parent_path();

// Folders of tests/ that are no layer: shared test support, the tests of tools/ and of the tree itself.
// Their includes are not checked; including their headers is fine from any test.
const std::vector<std::string> kTestFoldersOutsideTheOrder{"support", "tools", "shape"};

struct LayerOrder {
    std::map<std::string, int> folders;
    // "screens/*": every other folder below "screens/".
    std::map<std::string, int> wildcards;

    std::optional<int> rankOf(const std::string& folder) const
    {
        if (const auto found = folders.find(folder); found != folders.end())
            return found->second;
        for (const auto& [prefix, rank] : wildcards) {
            if (folder.starts_with(prefix))
                return rank;
        }
        return std::nullopt;
    }
};

// Rows "| N | `folder`, `folder` |" of the section "## Layer order".
LayerOrder readLayerOrder(std::istream& document)
{
    LayerOrder order;
    const std::regex row(R"(^\|\s*(\d+)\s*\|(.*)\|\s*$)");
    const std::regex folder("`([^`]+)`");
    bool inSection = false;
    for (std::string line; std::getline(document, line);) {
        if (line.starts_with("## "))
            inSection = line == "## Layer order";
        std::smatch match;
        if (!inSection || !std::regex_match(line, match, row))
            continue;
        const int rank = std::stoi(match[1]);
        const std::string cells = match[2];
        for (auto it = std::sregex_iterator(cells.begin(), cells.end(), folder); it != std::sregex_iterator();
             ++it) {
            const std::string name = (*it)[1];
            if (name.ends_with("/*"))
                order.wildcards[name.substr(0, name.size() - 1)] = rank;
            else
                order.folders[name] = rank;
        }
    }
    return order;
}

LayerOrder documentedOrder()
{
    std::ifstream document(kRoot / "docs/architecture.md");
    return readLayerOrder(document);
}

// The folder whose row a file follows: its own, except for a test that puts its area's pages in the
// main window (NAMEInMainWindow_test.cpp), which follows the row of app/shell that assembles them.
std::string rowFolderOf(const std::string& folder, const std::string& fileName, bool inTests)
{
    if (inTests && fileName.ends_with("InMainWindow_test.cpp"))
        return "app/shell";
    return folder;
}

bool isOutsideTheOrder(const std::string& testFolder)
{
    for (const auto& outside : kTestFoldersOutsideTheOrder) {
        if (testFolder == outside || testFolder.starts_with(outside + "/"))
            return true;
    }
    return false;
}

// What is wrong with `include` in a file of `folder` (its folder below src/ or tests/), or nothing.
// `local` tells that the name was found beside the including file.
std::optional<std::string> violation(const LayerOrder& order, const std::string& folder, bool inTests,
                                     const std::string& include, bool local)
{
    if (local)
        return std::nullopt;
    const auto includedFolder = fs::path(include).parent_path().generic_string();
    if (includedFolder.empty() || isOutsideTheOrder(includedFolder)) {
        // Test support and the headers of tools/ (found through their libraries) serve tests only.
        if (inTests)
            return std::nullopt;
        return "includes " + include + ", which only tests may use";
    }
    const auto rank = order.rankOf(folder);
    if (!rank)
        return folder + " has no place in the layer order";
    const auto includedRank = order.rankOf(includedFolder);
    if (!includedRank)
        return "includes " + include + ", whose folder has no place in the layer order";
    if (includedFolder == folder || *includedRank < *rank)
        return std::nullopt;
    if (*includedRank == *rank)
        return "includes " + include + " sideways: " + includedFolder + " and " + folder + " share a layer";
    return "includes " + include + ", which points up: " + includedFolder + " is above " + folder;
}

std::vector<std::string> violationsUnder(const LayerOrder& order, const std::string& top)
{
    std::vector<std::string> found;
    const std::regex quotedInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / top)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        const auto folder = fs::relative(entry.path().parent_path(), kRoot / top).generic_string();
        const bool inTests = top == "tests";
        if (inTests && isOutsideTheOrder(folder))
            continue;
        std::ifstream file(entry.path());
        int number = 0;
        for (std::string line; std::getline(file, line);) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, quotedInclude))
                continue;
            const std::string include = match[1];
            const bool local = fs::exists(entry.path().parent_path() / include);
            const auto row = rowFolderOf(folder, entry.path().filename().string(), inTests);
            if (const auto problem = violation(order, row, inTests, include, local))
                found.push_back(fs::relative(entry.path(), kRoot).generic_string() + ":" +
                                std::to_string(number) + ": " + *problem);
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

TEST(IncludeLayers, EveryIncludeUnderSrcAndTestsPointsDown)
{
    const auto order = documentedOrder();
    ASSERT_GT(order.folders.size(), 10u) << "no layer order found in docs/architecture.md";
    const auto found = violationsUnder(order, "src");
    const auto inTests = violationsUnder(order, "tests");
    EXPECT_TRUE(found.empty()) << joined(found);
    EXPECT_TRUE(inTests.empty()) << joined(inTests);
}

TEST(IncludeLayers, TellsUpSidewaysAndUnknownFromDown)
{
    std::istringstream document(
        "## Layers\n| 9 | `elsewhere` |\n"
        "## Layer order\n\n| layer | folders |\n|---|---|\n"
        "| 1 | `platform` |\n| 2 | `records`, `values` |\n| 3 | `helperlink` |\n"
        "| 4 | `screens/*` |\n| 5 | `platform/desktop` |\n\n## Names\n| 6 | `after` |\n");
    const auto order = readLayerOrder(document);
    EXPECT_EQ(order.folders.size(), 5u);
    struct Case {
        std::string folder;
        bool inTests;
        std::string include;
        bool local;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"helperlink", false, "platform/Files.h", false, true},
        {"helperlink", false, "helperlink/LinkMessage.h", false, true},
        {"records", false, "records/User.h", false, true},
        {"helperlink", false, "platform/desktop/X11WindowControl.h", false, false}, // up
        {"records", false, "values/Blocklist.h", false, false},                     // sideways
        {"platform", false, "records/User.h", false, false},                        // up
        {"screens/home", false, "helperlink/HelperProxy.h", false, true},
        {"screens/home", false, "screens/account/Login.h", false, false}, // sideways
        {"helperlink", false, "elsewhere/Thing.h", false, false},         // not in the order
        {"after", false, "platform/Files.h", false, false},               // not in the order
        {"helperlink", false, "support/TempDir.h", false, false},         // tests only
        {"helperlink", false, "StandinHarness.h", false, false},          // tests only
        {"helperlink", true, "support/TempDir.h", false, true},
        {"helperlink", true, "StandinHarness.h", false, true},
        {"helperlink", true, "LocalFixture.h", true, true},
        {"platform", true, "helperlink/LinkMessage.h", false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.folder + " includes " + testCase.include);
        EXPECT_EQ(!violation(order, testCase.folder, testCase.inTests, testCase.include, testCase.local),
                  testCase.allowed);
    }

    EXPECT_EQ(rowFolderOf("screens/account", "firstRunInMainWindow_test.cpp", true), "app/shell");
    EXPECT_EQ(rowFolderOf("screens/account", "loginPage_test.cpp", true), "screens/account");
    EXPECT_EQ(rowFolderOf("screens/account", "LoginInMainWindow_test.cpp", false), "screens/account");
}

} // namespace
