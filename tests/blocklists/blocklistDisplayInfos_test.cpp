/*
 * Checks the rows BlocklistManager gives for display: uuid, name, tag, and the numbers of
 * applications and websites once categories are expanded. The fixture writes the built-in and
 * website catalogues into a temporary home, sets the current user and points the application scan
 * at fixture entries. Tests then store blocklists or sessions, and rows() reads them back through
 * a new read-only manager. The current user and the shared application catalogue are global state,
 * so both are reset around each test.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include "blocklists/AppListQuery.h"
#include "blocklists/BlocklistManager.h"
#include "platform/DesktopEntryFixture.h"
#include "records/SessionHistory.h"
#include "records/User.h"

namespace calmora {
namespace {

using namespace std::chrono_literals;

// The exception list is in the file but must get no row. "Unknown" is in no website catalogue and
// adds nothing to the count of Social.
constexpr const char* kBuiltin = R"({"version": 1, "blocklists": [
    {"uuid": "B-SOCIAL", "name": "Social", "blockedWebsiteCategories": ["Social Networks", "Unknown"],
     "blockedWebsites": ["Tube", "Docs"], "customWebsites": ["x.example"]},
    {"uuid": "exceptionlist", "name": "Exception List", "isExceptionList": true, "blockedWebsites": ["Docs"]},
    {"uuid": "B-GAMES", "name": "Games", "blockedAppCategories": [{"name": "games"}, {"name": "Nowhere"}]},
    {"uuid": "B-FOCUS", "name": "Focus"}
]})";

// Tube has two urls to show that a website counts once: Social gives 5 + 2 + 1 = 8, while counting
// urls throughout would give 5 + 3 + 1 = 9.
constexpr const char* kWebsites = R"({"version": 1,
    "categories": [{"name": "Social Networks", "urls": ["a.com", "b.com", "c.com", "d.com", "e.com"]}],
    "websites": [{"name": "Tube", "urls": ["t1.com", "t2.com"]}, {"name": "Docs", "urls": ["docs.com"]}]})";

class BlocklistDisplayInfosTest : public testing::Test {
protected:
    // The members are built before this body runs, so the home and the environment are already
    // redirected here. Clearing the shared catalogue forces the next scan to use them.
    BlocklistDisplayInfosTest()
    {
        std::filesystem::create_directories(m_home.baseFolder());
        test::writeFile(m_home.baseFolder() / "blocklists.json", kBuiltin);
        test::writeFile(m_home.baseFolder() / "websites.json", kWebsites);
        User::setCurrent(std::make_shared<User>("someone"));
        AppListQuery::clearShared();
    }
    ~BlocklistDisplayInfosTest() override
    {
        // Runs before the members are destroyed, so no global state is left that refers to this
        // fixture's folders.
        AppListQuery::clearShared();
        User::setCurrent(nullptr);
    }

    // Needs a current user that has a folder; the constructor sets one.
    std::string userFolder() const { return *User::current()->userFolder(); }

    std::vector<BlocklistDisplayInfo> rows()
    {
        // A new manager for each call makes the rows come from what the files hold at that moment.
        BlocklistManager manager(userFolder(), true);
        testing::internal::CaptureStdout(); // the stores and catalogues say what they read
        auto result = manager.getBlocklistDisplayInfos(m_clock);
        testing::internal::GetCapturedStdout();
        return result;
    }

    // Replaces the history with sessions of the given modes, `age` before now.
    void useSessions(const std::vector<std::pair<std::string, std::chrono::seconds>>& sessions)
    {
        // Without this the sessions of the previous case would add to the counts. Removing a file
        // that does not exist is no error.
        std::filesystem::remove(userFolder() + "/sessionHistory.db");
        SessionHistory history(User::current()->userId(), false);
        int number = 0;
        for (const auto& [mode, age] : sessions) {
            SessionHistoryItem item;
            item.mode = mode;
            // Gives each session its own id, "S0", "S1" and so on, so that repeated modes stay
            // separate sessions.
            item.sessionId = "S" + std::to_string(number++);
            item.startTime = item.actualStartTime = m_clock.now() - age;
            item.endTime = item.actualEndTime = item.startTime + 25min;
            history.insert(item);
        }
    }

    // A fixed time, also passed to getBlocklistDisplayInfos(), keeps session ages exact however
    // long the test takes.
    platform::ManualClock m_clock{platform::TimePoint{} + 1'800'000'000s};

private:
    test::TempHome m_home;
    // Has to stay above m_path, whose initialiser asks it for the program folder.
    test::DesktopEntryFixture m_applications;
    test::ScopedEnv m_dataDirs{"XDG_DATA_DIRS",
                               test::DesktopEntryFixture::entriesFolder().string() + "/system"};
    test::ScopedEnv m_path{"PATH", m_applications.binFolder().string()};
};

TEST_F(BlocklistDisplayInfosTest, CountsTheExpandedContentInListingOrder)
{
    BlocklistManager store(userFolder(), false);
    Blocklist mine("U-MINE", "Mine");
    mine.updateTime = m_clock.now();
    // The list of applications is empty, so the 1 in this row can only come from expanding the
    // category.
    mine.blockedAppCategories = {std::make_shared<AppCategory>("Video", std::vector<AppInfoPtr>{}, true)};
    store.saveBlocklist(mine);
    Blocklist editedFocus("B-FOCUS", "Focus edited");
    // An hour older than Mine and still listed before it: a built-in place counts more than the
    // update time.
    editedFocus.updateTime = m_clock.now() - 1h;
    editedFocus.customWebsites = {"one.example", "two.example"};
    store.saveBlocklist(editedFocus);
    Blocklist broken("U-BROKEN", "Broken");
    store.saveBlocklist(broken);
    // The body is overwritten behind the store's back, as saveBlocklist() would write a readable
    // one.
    SQLite::Database(store.path(), SQLite::OPEN_READWRITE)
        .exec("UPDATE blocklists SET body = 'x' WHERE uuid = 'U-BROKEN'");

    // Social: 5 urls of its category + 2 websites + 1 custom; Games: the one installed game through a
    // case-differing category name, nothing for a category nobody has; the edited Focus keeps its
    // built-in place with its stored content; the unreadable row gets no row at all.
    EXPECT_EQ(rows(), (std::vector<BlocklistDisplayInfo>{
                          {"B-SOCIAL", "Social", "", 0, 8},
                          {"B-GAMES", "Games", "", 1, 0},
                          {"B-FOCUS", "Focus edited", "", 0, 2},
                          {"U-MINE", "Mine", "", 1, 0},
                      }));
}

TEST_F(BlocklistDisplayInfosTest, TagsTheMostUsedBlocklistOfTheLastWeek)
{
    BlocklistManager store(userFolder(), false);
    // Gives two rows the name Focus, the built-in one first, for the case about the first row of a
    // name.
    Blocklist sameName("U-FOCUS", "Focus");
    store.saveBlocklist(sameName);

    struct Case {
        const char* description;
        std::vector<std::pair<std::string, std::chrono::seconds>> sessions;
        const char* taggedUuid; // nullptr: no row tagged
    };
    // A session's mode is matched against the row names. Both ties are 2 to 2 with different
    // latest sessions, so recency does not decide. "Gone" wins 2 to 1 and the tag does not pass on
    // to Games. In the last case Games has two sessions of 691200 s, beyond the limit, and Social
    // one of 518400 s.
    const std::vector<Case> cases{
        {"no session", {}, nullptr},
        {"a tie goes to the later name",
         {{"Games", 1h}, {"Social", 2h}, {"Games", 3h}, {"Social", 4h}},
         "B-SOCIAL"},
        {"the same tie in another order",
         {{"Social", 1h}, {"Games", 2h}, {"Social", 3h}, {"Games", 4h}},
         "B-SOCIAL"},
        {"modes compare exactly", {{"social", 1h}, {"social", 2h}, {"Games", 3h}}, nullptr},
        {"the first row of that name", {{"Focus", 1h}}, "B-FOCUS"},
        {"a mode naming no row tags nothing", {{"Gone", 1h}, {"Gone", 2h}, {"Games", 3h}}, nullptr},
        {"only the last 604800 s count",
         {{"Games", 8 * 24h}, {"Games", 8 * 24h}, {"Social", 6 * 24h}},
         "B-SOCIAL"},
    };
    for (const auto& c : cases) {
        useSessions(c.sessions);
        // Collects every tagged row, so a second tag would fail the comparison as well.
        std::vector<std::string> tagged;
        for (const auto& row : rows()) {
            if (!row.tag.empty()) {
                EXPECT_EQ(row.tag, "frequently used");
                tagged.push_back(row.uuid);
            }
        }
        EXPECT_EQ(tagged, c.taggedUuid ? std::vector<std::string>{c.taggedUuid} : std::vector<std::string>{})
            << c.description;
    }
}

} // namespace
} // namespace calmora
