// The process hider on a real X server (Xvfb, started here) with a real window manager: processes of
// installed applications, a browser, a command-line program, and windows that belong to them.
#include "blocklists/AppListQuery.h"
#include "helperlink/ShowHideHelper.h"
#include "helperlink/X11WindowControl.h"
#include "support/TempDir.h"
#include "support/XDesktop.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace calmora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::set<std::string> kBrowsers{"Google Chrome", "Safari", "Microsoft Edge"};

// The "block:" entries of a scan. The scan sees every process of the machine, so browsers started by
// someone else (or by a test running beside this one) may show up too; they are checked separately.
std::set<std::string> blocks(const std::set<std::string>& result)
{
    std::set<std::string> entries;
    for (const auto& entry : result) {
        if (entry.starts_with("block:"))
            entries.insert(entry);
    }
    return entries;
}

using ProcessHiderTest = test::XDesktopTest;
using test::Child;

TEST_F(ProcessHiderTest, HidesVisibleBlockedApplicationsAndReportsRunningBrowsers)
{
    Child app({fakeApp.string(), "60"});
    Child chromium({browser.string(), "60"});
    Child commandLine({tool.string(), "60"});
    const Window appWindow = openWindowFor(app.pid());
    const Window toolWindow = openWindowFor(commandLine.pid());
    ASSERT_TRUE(isViewable(appWindow));

    // Names match ignoring case; a command-line program is never hidden, even when named.
    auto result = ShowHideHelper::hideApplicationWithNames({"fakeapp", "clitool"}, kBrowsers);
    EXPECT_EQ(blocks(result), (std::set<std::string>{"block:FakeApp"}));
    EXPECT_TRUE(result.count("Google Chrome"));
    EXPECT_FALSE(result.count("Safari"));
    EXPECT_EQ(ocLog(), "Blocking FakeApp\n");
    waitUntilViewable(appWindow, false);
    EXPECT_FALSE(isViewable(appWindow)) << "the window is iconified";
    EXPECT_TRUE(isViewable(toolWindow));

    // Already hidden: only logged.
    result = ShowHideHelper::hideApplicationWithNames({"FakeApp"}, kBrowsers);
    EXPECT_TRUE(blocks(result).empty());
    EXPECT_TRUE(result.count("Google Chrome"));
    EXPECT_EQ(ocLog(), "Blocking FakeApp\nNot visible FakeApp\n");

    // A blocker that keeps what it noted logs a process that stays hidden once.
    std::set<std::string> noted;
    for (int scan = 0; scan < 3; ++scan)
        EXPECT_TRUE(blocks(ShowHideHelper::hideApplicationWithNames({"FakeApp"}, kBrowsers, &noted)).empty());
    EXPECT_EQ(ocLog(), "Blocking FakeApp\nNot visible FakeApp\nNot visible FakeApp\n");

    // Nothing blocked: browsers only.
    result = ShowHideHelper::hideApplicationWithNames({}, kBrowsers);
    EXPECT_TRUE(blocks(result).empty());
    EXPECT_TRUE(result.count("Google Chrome"));
}

TEST_F(ProcessHiderTest, TwoProcessesOfOneApplicationGiveOneEntry)
{
    Child first({fakeApp.string(), "60"});
    Child second({fakeApp.string(), "60"});
    const Window firstWindow = openWindowFor(first.pid());
    const Window secondWindow = openWindowFor(second.pid());
    EXPECT_EQ(ShowHideHelper::hideApplicationWithNames({"FakeApp"}, {}),
              (std::set<std::string>{"block:FakeApp"}));
    EXPECT_EQ(ocLog(), "Blocking FakeApp\nBlocking FakeApp\n");
    waitUntilViewable(firstWindow, false);
    waitUntilViewable(secondWindow, false);
    EXPECT_FALSE(isViewable(firstWindow));
    EXPECT_FALSE(isViewable(secondWindow));
}

// Sandboxed applications all start through the launcher: each is known by the application id its
// process was started for (here from the command line; a real sandbox also names it in its cgroup).
TEST_F(ProcessHiderTest, FlatpakApplicationsAreToldApartByTheirIds)
{
    const fs::path launcher = programs.path() / "flatpak";
    // A program that takes "run ID" as arguments and stays until killed.
    fs::copy_file("/usr/bin/tail", launcher);
    writeEntry("notes", "Notes", launcher, " run --command=notes org.example.Notes");
    writeEntry("paint", "Paint", launcher, " run org.example.Paint");
    // The second of the two in catalogue order, so a match by program alone would take it for Notes.
    Child paint(launcher.string(), {"/usr/bin/flatpak", "run", "org.example.Paint", "--follow=name",
                                    "--retry", "--sleep-interval=60"});
    const Window window = openWindowFor(paint.pid());
    ASSERT_TRUE(isViewable(window));

    EXPECT_TRUE(blocks(ShowHideHelper::hideApplicationWithNames({"Notes"}, {})).empty());
    EXPECT_TRUE(isViewable(window));
    EXPECT_EQ(blocks(ShowHideHelper::hideApplicationWithNames({"Paint"}, {})),
              (std::set<std::string>{"block:Paint"}));
    waitUntilViewable(window, false);
    EXPECT_FALSE(isViewable(window));
}

TEST_F(ProcessHiderTest, BundlePathVariantHidesByExecutablePath)
{
    Child app({fakeApp.string(), "60"});
    const Window window = openWindowFor(app.pid());
    auto upperCased = programs.str();
    for (auto& c : upperCased)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(blocks(ShowHideHelper::hideApplication({upperCased}, kBrowsers)),
              (std::set<std::string>{"block:" + fakeApp.string()}));
    waitUntilViewable(window, false);
    EXPECT_FALSE(isViewable(window));
    EXPECT_EQ(ocLog(), "");
}

TEST(X11WindowControl, WithoutADisplayNothingIsVisibleAndThatIsSaidOnce)
{
    std::vector<std::string> reports;
    platform::X11WindowControl control([&](const std::string& line) { reports.push_back(line); }, ":987654");
    EXPECT_FALSE(control.hasDisplay());
    EXPECT_FALSE(control.isProcessVisible(::getpid()));
    EXPECT_FALSE(control.hideProcess(::getpid()));
    EXPECT_EQ(reports.size(), 1u);
}

TEST(ShowHideHelperLog, AppendsOneLinePerEntryAndDescribesProcesses)
{
    test::TempHome home;
    ShowHideHelper::log("first");
    ShowHideHelper::log("second");
    ShowHideHelper::printInfo(::getpid());
    const auto text = test::readFile(home.baseFolder() / "log" / "oc.log");
    EXPECT_EQ(text.substr(0, 13), "first\nsecond\n");
    EXPECT_NE(text.find(std::to_string(::getpid()) + "\t" + std::to_string(::getppid()) + "\t"),
              std::string::npos);
    EXPECT_NE(text.find("path=" + fs::read_symlink("/proc/self/exe").string() + "\n\n"), std::string::npos);
}

} // namespace
