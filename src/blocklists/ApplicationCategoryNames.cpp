/*
 * Turns the category list of a desktop entry into the one display name a blocklist knows the
 * application by. A constant table pairs desktop categories with a display name and a rank, and
 * the lookup walks the entry's list once, keeping the row of highest rank met so far. There are
 * far fewer display names than rows, so many desktop categories end in the same blocklist
 * category. No state is kept between calls.
 */
#include "blocklists/ApplicationCategoryNames.h"

#include <array>
#include <string_view>

namespace calmora {

namespace {

// How telling a desktop category is: a main category says little, a few main categories narrow
// another one down (Audio and Video within AudioVideo), additional categories say the most.
enum class Specificity { Main = 0, NarrowMain = 1, Additional = 2 };

// One desktop category and what it maps to. The views point at string literals, so a row owns
// nothing and the whole table can be built at compile time.
struct CategoryRow {
    std::string_view desktopCategory;
    std::string_view displayName;
    // Compared with > in the lookup, so the numeric order of the enumerators is the ranking;
    // renumbering them would change which category wins.
    Specificity specificity;
};

using enum Specificity;

// The display names are the ones blocklists refer to categories by; they must not change.
constexpr std::array kCategoryTable{
    // Main categories.
    CategoryRow{"AudioVideo", "Music", Main},
    CategoryRow{"Development", "Developer Tools", Main},
    CategoryRow{"Education", "Education", Main},
    CategoryRow{"Game", "Games", Main},
    CategoryRow{"Graphics", "Graphics Design", Main},
    CategoryRow{"Network", "Utilities", Main},
    CategoryRow{"Office", "Productivity", Main},
    CategoryRow{"Science", "Education", Main},
    CategoryRow{"Settings", "Utilities", Main},
    CategoryRow{"System", "Utilities", Main},
    CategoryRow{"Utility", "Utilities", Main},
    CategoryRow{"Audio", "Music", NarrowMain},
    CategoryRow{"Video", "Video", NarrowMain},
    // Games.
    CategoryRow{"ActionGame", "Games", Additional},
    CategoryRow{"AdventureGame", "Games", Additional},
    CategoryRow{"ArcadeGame", "Games", Additional},
    CategoryRow{"BoardGame", "Games", Additional},
    CategoryRow{"BlocksGame", "Games", Additional},
    CategoryRow{"CardGame", "Games", Additional},
    CategoryRow{"KidsGame", "Games", Additional},
    CategoryRow{"LogicGame", "Games", Additional},
    CategoryRow{"RolePlaying", "Games", Additional},
    CategoryRow{"Shooter", "Games", Additional},
    CategoryRow{"Simulation", "Games", Additional},
    CategoryRow{"SportsGame", "Games", Additional},
    CategoryRow{"StrategyGame", "Games", Additional},
    CategoryRow{"Emulator", "Games", Additional},
    // Development.
    CategoryRow{"Building", "Developer Tools", Additional},
    CategoryRow{"Debugger", "Developer Tools", Additional},
    CategoryRow{"IDE", "Developer Tools", Additional},
    CategoryRow{"GUIDesigner", "Developer Tools", Additional},
    CategoryRow{"Profiling", "Developer Tools", Additional},
    CategoryRow{"RevisionControl", "Developer Tools", Additional},
    CategoryRow{"Translation", "Developer Tools", Additional},
    CategoryRow{"WebDevelopment", "Developer Tools", Additional},
    // Office and work.
    CategoryRow{"Calendar", "Productivity", Additional},
    CategoryRow{"ContactManagement", "Productivity", Additional},
    CategoryRow{"Database", "Productivity", Additional},
    CategoryRow{"Chart", "Productivity", Additional},
    CategoryRow{"Email", "Productivity", Additional},
    CategoryRow{"FlowChart", "Productivity", Additional},
    CategoryRow{"PDA", "Productivity", Additional},
    CategoryRow{"ProjectManagement", "Productivity", Additional},
    CategoryRow{"Presentation", "Productivity", Additional},
    CategoryRow{"Spreadsheet", "Productivity", Additional},
    CategoryRow{"WordProcessor", "Productivity", Additional},
    CategoryRow{"WebBrowser", "Productivity", Additional},
    CategoryRow{"Finance", "Finance", Additional},
    CategoryRow{"Economy", "Finance", Additional},
    CategoryRow{"Dictionary", "Reference", Additional},
    CategoryRow{"Documentation", "Reference", Additional},
    // Talking to people.
    CategoryRow{"Chat", "Social Networking", Additional},
    CategoryRow{"InstantMessaging", "Social Networking", Additional},
    CategoryRow{"IRCClient", "Social Networking", Additional},
    CategoryRow{"VideoConference", "Social Networking", Additional},
    CategoryRow{"News", "News", Additional},
    CategoryRow{"Feed", "News", Additional},
    // Sound, pictures and film.
    CategoryRow{"Music", "Music", Additional},
    CategoryRow{"Midi", "Music", Additional},
    CategoryRow{"Mixer", "Music", Additional},
    CategoryRow{"Sequencer", "Music", Additional},
    CategoryRow{"TV", "Video", Additional},
    CategoryRow{"2DGraphics", "Graphics Design", Additional},
    CategoryRow{"3DGraphics", "Graphics Design", Additional},
    CategoryRow{"VectorGraphics", "Graphics Design", Additional},
    CategoryRow{"RasterGraphics", "Graphics Design", Additional},
    CategoryRow{"Photography", "Photography", Additional},
    // Further topics with a category of their own.
    CategoryRow{"MedicalSoftware", "Medical", Additional},
    CategoryRow{"Sports", "Sports", Additional},
    CategoryRow{"Maps", "Travel", Additional},
    CategoryRow{"Amusement", "Entertainment", Additional},
};

} // namespace

// Example: for Network, Email, Chat, the Network row (rank 0) is taken first, Email (rank 2)
// replaces it, and Chat, also rank 2, does not replace Email, so the result is "Productivity".
// Listed as Network, Chat, Email, the same entry would become "Social Networking".
std::string applicationCategoryName(const std::vector<std::string>& desktopCategories)
{
    // Points into the constant table, which outlives the call; null means that no known category
    // has been seen yet.
    const CategoryRow* best = nullptr;
    for (const std::string& category : desktopCategories) {
        for (const CategoryRow& row : kCategoryTable) {
            // The comparison is exact and case-sensitive, so "game" does not match "Game".
            if (row.desktopCategory != category)
                continue;
            // The strict comparison keeps the earlier category on a tie; with >= the last one
            // listed would win.
            if (best == nullptr || row.specificity > best->specificity)
                best = &row;
            // A desktop category has one row in the table, so the inner search can stop; a second
            // row added for the same category would not be reached.
            break;
        }
    }
    // An empty list, or one holding nothing the table knows, leaves best null and gives the
    // fallback name.
    return best != nullptr ? std::string(best->displayName) : std::string(kOtherCategoryName);
}

} // namespace calmora
