// The process hider's rules over a fake process table and fake windows: which processes count, what is
// hidden, what is reported and logged.
#include "blocklists/AppListQuery.h"
#include "helperlink/ShowHideHelper.h"
#include "platform/FakeApplicationDirectory.h"
#include "platform/FakeProcessSource.h"
#include "platform/FakeWindowControl.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace calmora;
namespace fs = std::filesystem;

namespace {

// Scans a made-up process table with ShowHideHelper and checks what is hidden, returned and
// logged. The fixture shares a catalogue through AppListQuery, from which a scan gets the
// application name for a process's executable or Flatpak id; that name is compared with the
// blocked ones. FakeWindowControl says what is visible and records the hide requests. A scan
// returns "block:" entries for what it hid along with the browsers it found running, and the
// variant by name also writes to oc.log. The catalogue is shared beyond the fixture, so it is set
// before each test and cleared after it.
const std::set<std::string> kBrowsers{"Google Chrome", "Safari", "Microsoft Edge"};

// Made-up ids that mean something to the fakes alone. The first two run the same executable, so
// one blocked name concerns two processes.
constexpr pid_t kApp = 101;
constexpr pid_t kSecondApp = 102;
constexpr pid_t kBrowser = 103;
constexpr pid_t kTool = 104;
constexpr pid_t kOurs = 105;
constexpr pid_t kUnreadable = 106;

class ShowHideHelperTest : public ::testing::Test {
protected:
    ShowHideHelperTest()
    {
        std::vector<platform::InstalledApplication> applications{
            {"FakeApp", "/opt/fake/bin/fakeapp", {"Utility"}, "/apps/fakeapp.desktop", ""},
            {"Chromium", "/usr/lib/chromium/chromium", {"Network"}, "/apps/chromium.desktop", ""},
            {"Calmora", "/opt/calmora/bin/Calmora", {"Utility"}, "/apps/calmora.desktop", ""},
            // Sandboxed applications all run the launcher; only their ids tell them apart.
            {"Notes",
             "/usr/bin/flatpak",
             {"Utility"},
             "/apps/org.example.Notes.desktop",
             "org.example.Notes"},
            {"Paint",
             "/usr/bin/flatpak",
             {"Utility"},
             "/apps/org.example.Paint.desktop",
             "org.example.Paint"},
        };
        auto catalogue = std::make_shared<AppListQuery>(
            std::make_shared<platform::FakeApplicationDirectory>(std::move(applications)));
        // The catalogue is filled before it is shared, so a scan finds the names in it.
        catalogue->queryApplications();
        AppListQuery::setShared(catalogue);
        // Kept so that a test which shares another catalogue can put this one back.
        fixtureCatalogue = catalogue;
        // Every process gets a visible window, the tool and our own program included, so a missing
        // window cannot be the reason why those two are spared.
        for (const pid_t pid : {kApp, kSecondApp, kBrowser, kTool, kOurs, kUnreadable})
            windows.show(pid);
    }
    ~ShowHideHelperTest() override { AppListQuery::clearShared(); }

    std::set<std::string> hideNamed(const std::set<std::string>& names)
    {
        return ShowHideHelper::hideApplicationWithNames(names, kBrowsers, windows, processes);
    }

    // A missing log reads as empty text. The file is not cleared between scans, so expectations
    // list everything since the test began.
    std::string ocLog() const
    {
        const auto path = home.baseFolder() / "log" / "oc.log";
        return fs::exists(path) ? test::readFile(path) : std::string{};
    }

    test::TempHome home;
    std::shared_ptr<AppListQuery> fixtureCatalogue;
    platform::FakeWindowControl windows;
    // The tool's path is in no catalogue entry, so it has no application name, and the last
    // process does not reveal its path at all.
    platform::FakeProcessSource processes{{
        {kApp, "/opt/fake/bin/fakeapp"},
        {kSecondApp, "/opt/fake/bin/fakeapp"},
        {kBrowser, "/usr/lib/chromium/chromium"},
        {kTool, "/usr/bin/clitool"},
        {kOurs, "/opt/calmora/bin/Calmora"},
        {kUnreadable, std::nullopt},
    }};
};

TEST_F(ShowHideHelperTest, HidesVisibleBlockedApplicationsAndReportsRunningBrowsers)
{
    // Names match ignoring case; a command-line program and our own program are never hidden.
    auto result = hideNamed({"fakeapp", "clitool", "calmora"});
    // Two processes were hidden, but the set holds their name once. Chromium is reported as Google
    // Chrome, the name that kBrowsers has for it.
    EXPECT_EQ(result, (std::set<std::string>{"block:FakeApp", "Google Chrome"}));
    EXPECT_EQ(windows.hideRequests(), (std::vector<pid_t>{kApp, kSecondApp}));
    EXPECT_EQ(ocLog(), "Blocking FakeApp\nBlocking FakeApp\n");

    // Already hidden: only logged.
    result = hideNamed({"FakeApp"});
    EXPECT_EQ(result, (std::set<std::string>{"Google Chrome"}));
    EXPECT_EQ(ocLog(), "Blocking FakeApp\nBlocking FakeApp\nNot visible FakeApp\nNot visible FakeApp\n");

    // A blocker that keeps what it noted logs a process that stays hidden once.
    std::set<std::string> noted;
    for (int scan = 0; scan < 3; ++scan)
        EXPECT_EQ(
            ShowHideHelper::hideApplicationWithNames({"FakeApp"}, kBrowsers, windows, processes, &noted),
            (std::set<std::string>{"Google Chrome"}));
    // Three scans over two hidden processes would add six lines without `noted`. One is added, so
    // processes of the same name share a single note.
    EXPECT_EQ(ocLog(), "Blocking FakeApp\nBlocking FakeApp\nNot visible FakeApp\nNot visible FakeApp\n"
                       "Not visible FakeApp\n");

    // Nothing blocked: browsers only, nothing more hidden.
    EXPECT_EQ(hideNamed({}), (std::set<std::string>{"Google Chrome"}));
    // Still the two requests of the first scan: a window already hidden is not asked to hide
    // again.
    EXPECT_EQ(windows.hideRequests().size(), 2u);
}

TEST_F(ShowHideHelperTest, AHideThatFailsIsLoggedButNotReported)
{
    windows.refuseToHide(kApp);
    windows.refuseToHide(kSecondApp);
    // "Blocking" is logged for the attempt, while a "block:" entry needs a hide that worked.
    EXPECT_EQ(hideNamed({"FakeApp"}), (std::set<std::string>{"Google Chrome"}));
    EXPECT_EQ(ocLog(), "Blocking FakeApp\nBlocking FakeApp\n");
}

TEST_F(ShowHideHelperTest, BundlePathVariantHidesByExecutablePathIgnoringCase)
{
    // The start of the path is enough to match, and the entry carries the path as the process
    // table spells it.
    EXPECT_EQ(ShowHideHelper::hideApplication({"/OPT/FAKE"}, kBrowsers, windows, processes),
              (std::set<std::string>{"block:/opt/fake/bin/fakeapp", "Google Chrome"}));
    EXPECT_EQ(windows.hideRequests(), (std::vector<pid_t>{kApp, kSecondApp}));
    // An empty path is no prefix of everything; nothing is logged by this variant.
    EXPECT_EQ(ShowHideHelper::hideApplication({""}, {}, windows, processes), std::set<std::string>{});
    EXPECT_EQ(ocLog(), "");
}

TEST_F(ShowHideHelperTest, FlatpakApplicationsAreToldApartByTheirIds)
{
    constexpr pid_t kPaint = 201;
    // The path is in no catalogue entry and the second table gives the id, so the id alone can
    // name this process.
    const platform::FakeProcessSource sandboxed{{{kPaint, "/usr/lib/paint/paint"}},
                                                {{kPaint, "org.example.Paint"}}};
    windows.show(kPaint);
    // Notes has the same launcher as Paint in the catalogue. Comparing launchers would hide Paint
    // here.
    EXPECT_EQ(ShowHideHelper::hideApplicationWithNames({"Notes"}, {}, windows, sandboxed),
              std::set<std::string>{});
    EXPECT_EQ(ShowHideHelper::hideApplicationWithNames({"Paint"}, {}, windows, sandboxed),
              (std::set<std::string>{"block:Paint"}));
    EXPECT_EQ(windows.hideRequests(), (std::vector<pid_t>{kPaint}));
}

TEST_F(ShowHideHelperTest, WithAClientListOnlyTheWindowOwnersAreLookedAt)
{
    constexpr pid_t kHeadlessBrowser = 301;
    constexpr pid_t kWindowless = 302;
    // Just the first process will get a window: the browser and the second copy of the application
    // run without one.
    platform::FakeProcessSource table{{
        {kApp, "/opt/fake/bin/fakeapp"},
        {kHeadlessBrowser, "/usr/lib/chromium/chromium"},
        {kWindowless, "/opt/fake/bin/fakeapp"},
    }};
    platform::FakeWindowControl listed;
    listed.keepClientList();
    listed.show(kApp);
    // The browser is running but owns no window, so it is not reported.
    EXPECT_EQ(ShowHideHelper::hideApplicationWithNames({"FakeApp"}, kBrowsers, listed, table),
              (std::set<std::string>{"block:FakeApp"}));
    // Both reads belong to kApp; looking at the other two processes would raise the count.
    EXPECT_EQ(table.identityReads(), 2) << "only the window's owner is read";
    EXPECT_EQ(ocLog(), "Blocking FakeApp\n");

    // Without a list every process may own a window: the same table as before this change.
    platform::FakeWindowControl unlisted;
    unlisted.show(kApp);
    EXPECT_EQ(ShowHideHelper::hideApplicationWithNames({"FakeApp"}, kBrowsers, unlisted, table),
              (std::set<std::string>{"block:FakeApp", "Google Chrome"}));
    // The first line is from the scan with a list. The second scan adds "Blocking" for kApp and
    // "Not visible" for the copy without a window, which it now looks at too.
    EXPECT_EQ(ocLog(), "Blocking FakeApp\nBlocking FakeApp\nNot visible FakeApp\n");
}

TEST_F(ShowHideHelperTest, AKeptProcessIsReadOnceUntilItsIdStartsAnotherProgram)
{
    // With a client list a kept process is followed by a handle, without one by its stamp.
    for (const bool withClientList : {true, false}) {
        SCOPED_TRACE(withClientList ? "with a client list" : "without a client list");
        // The first round ends with the renamed catalogue shared, so the second has to bring the
        // original back.
        AppListQuery::setShared(fixtureCatalogue);
        platform::FakeProcessSource table{{{kApp, "/opt/fake/bin/fakeapp"}, {kTool, "/usr/bin/clitool"}}};
        platform::FakeWindowControl listed;
        if (withClientList)
            listed.keepClientList();
        listed.show(kApp);
        listed.show(kTool);
        ProcessIdentityCache identities;
        // The cache is handed to every pass of this round, while no set of noted names is given.
        const auto pass = [&](const std::set<std::string>& names) {
            return ShowHideHelper::hideApplicationWithNames(names, kBrowsers, listed, table, nullptr,
                                                            &identities);
        };
        EXPECT_EQ(pass({"FakeApp"}), (std::set<std::string>{"block:FakeApp"}));
        const int firstReads = table.identityReads();
        for (int again = 0; again < 3; ++again)
            EXPECT_EQ(pass({"FakeApp"}), std::set<std::string>{});
        // Three more passes without a single new read: the kept identities were enough.
        EXPECT_EQ(table.identityReads(), firstReads);

        // The tool's id now runs the blocked application: it is read again and hidden.
        table.restart(kTool, "/opt/fake/bin/fakeapp");
        EXPECT_EQ(pass({"FakeApp"}), (std::set<std::string>{"block:FakeApp"}));
        EXPECT_EQ(listed.hideRequests(), (std::vector<pid_t>{kApp, kTool}));

        // An ended process is forgotten.
        table.end(kApp);
        pass({"FakeApp"});
        // The pass drops kApp, which has ended, and keeps the entry for kTool.
        EXPECT_EQ(identities.size(), 1u);

        // Another catalogue names every process afresh.
        auto catalogue = std::make_shared<AppListQuery>(
            std::make_shared<platform::FakeApplicationDirectory>(std::vector<platform::InstalledApplication>{
                {"Renamed", "/opt/fake/bin/fakeapp", {"Utility"}, "/apps/renamed.desktop", ""}}));
        catalogue->queryApplications();
        AppListQuery::setShared(catalogue);
        // The earlier pass hid this window, and a hidden one would not give a "block:" entry.
        listed.show(kTool);
        // The process and its path are unchanged, so a name kept from the old catalogue would be
        // FakeApp and would not match.
        EXPECT_EQ(pass({"Renamed"}), (std::set<std::string>{"block:Renamed"}));
    }
}

TEST(ShowHideHelperLog, AppendsOneLinePerEntryAndDescribesProcesses)
{
    test::TempHome home;
    ShowHideHelper::log("first");
    ShowHideHelper::log("second");
    // Application names come from desktop entries: one cannot forge an entry of its own.
    ShowHideHelper::log("Blocking Evil\nBlocking \x1b[2JForged");
    // Our own process is a real one, so its ids and path can be checked against what the system
    // says.
    ShowHideHelper::printInfo(::getpid());
    const auto text = test::readFile(home.baseFolder() / "log" / "oc.log");
    // 51 characters: 6 and 7 for the first two lines, then 38 for the third, where the line break
    // is written as \n and the escape character as \x1B. The entry therefore stays on one line.
    EXPECT_EQ(text.substr(0, 51), "first\nsecond\nBlocking Evil\\nBlocking \\x1B[2JForged\n");
    EXPECT_NE(text.find(std::to_string(::getpid()) + "\t" + std::to_string(::getppid()) + "\t"),
              std::string::npos);
    // The path is the last field, and an empty line closes the description.
    EXPECT_NE(text.find("path=" + fs::read_symlink("/proc/self/exe").string() + "\n\n"), std::string::npos);
}

} // namespace
