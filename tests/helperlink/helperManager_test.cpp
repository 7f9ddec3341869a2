// Installing the helper as a per-user agent, against a temporary home and a stand-in systemctl on
// PATH that records how it was called.
#include "helperlink/HelperManager.h"
#include "platform/FakeUserServiceManager.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/ProcessList.h"
#include "support/BytesRead.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace calmora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs HelperManager through install, update, direct start and uninstall, and checks the files it
// leaves, the lines it prints and the systemctl calls it makes. The fixture builds a bundle with a
// helper in it, puts a recording script ahead of the real systemctl on PATH and catches std::cout.
// The script's log and the caught text are both cut into lines here, so tests can compare them as
// lists. Reading the output empties it, while the log keeps growing until a test removes the file.
// When the script refuses daemon-reload, the manager starts the helper itself and keeps its
// process id in a file.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

class HelperManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // systemctl stand-in: appends its arguments to a log, fails "daemon-reload" when told to.
        const auto script = tools.path() / "systemctl";
        // "$*" joins the arguments with spaces, so one call becomes one line of the log. The line
        // is written before the refusal is decided, so a daemon-reload that fails is recorded too.
        // The first argument is --user, which makes the command itself "$2".
        test::writeFile(script, "#!/bin/sh\n"
                                "echo \"$*\" >> \"" +
                                    callLog().string() +
                                    "\"\n"
                                    "if [ \"$2\" = daemon-reload ] && [ -e \"" +
                                    (tools.path() / "no-manager").string() +
                                    "\" ]; then exit 1; fi\n"
                                    "exit 0\n");
        // Without the execute bit the script could not be run as a command.
        fs::permissions(script, fs::perms::owner_all);
        // The script's folder comes first, so it is found before a systemctl in /usr/bin.
        path.emplace("PATH", tools.str() + ":/usr/bin:/bin");
        setBundledHelper("helper version 2");
        previousOut = std::cout.rdbuf(out.rdbuf());
    }
    // std::cout outlives the fixture, so it must get its own buffer back before `out` is
    // destroyed; later output would otherwise go to a dead buffer.
    void TearDown() override { std::cout.rdbuf(previousOut); }

    fs::path callLog() const { return tools.path() / "calls"; }
    // The script creates the log on its first call, so a missing file means that nothing was
    // called and gives an empty list.
    std::vector<std::string> calls() const
    {
        return fs::exists(callLog()) ? lines(test::readFile(callLog())) : std::vector<std::string>{};
    }
    // Takes the output as well as returning it: the next call sees just what was printed since.
    // Tests also call it for that effect alone, to drop the lines of a preparing step.
    std::vector<std::string> printed()
    {
        auto result = lines(out.str());
        out.str({});
        return result;
    }
    fs::path bundledExecutable() const
    {
        return bundle.path() /
               "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper";
    }
    // Without a user service manager, with a copy of `program` as the helper the check starts directly.
    void startDirectlyAs(const fs::path& program)
    {
        // SetUp has already put a text file here, and copy_file without options fails when its
        // destination exists.
        fs::remove(bundledExecutable());
        fs::copy_file(program, bundledExecutable());
        // The script tests for this file's existence alone, so its contents do not matter.
        test::writeFile(tools.path() / "no-manager", "");
    }
    // A new build of the program puts a new file in place, as an installation does.
    void setBundledHelper(const std::string& contents)
    {
        const auto executable = bundledExecutable();
        // Written beside the old file and then renamed over it: the path goes from the old build
        // to the new in one step, and a new file takes the place of the old instead of the old one
        // being rewritten.
        test::writeFile(executable.string() + ".new", contents);
        fs::rename(executable.string() + ".new", executable);
        // A second file in the app folder lets a test see that the folder is copied and not the
        // executable alone.
        test::writeFile(bundle.path() /
                            "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/Info.plist",
                        "<plist/>");
    }
    fs::path installedExecutable() const
    {
        return home.baseFolder() / "CalmoraHelper.app/Contents/MacOS/CalmoraHelper";
    }

    test::TempHome home;
    test::TempDir tools;
    test::TempDir bundle;
    std::optional<test::ScopedEnv> path;
    std::ostringstream out;
    std::streambuf* previousOut = nullptr;
    // Initialised after `bundle`, whose path it takes, and before SetUp runs. At that point PATH
    // does not yet lead to the script and the bundle holds no helper, so the manager has to look
    // for both when it is used.
    HelperManager manager{bundle.path(), std::make_shared<platform::SystemctlServiceManager>()};
};

// One complete load of the agent, in order: the running units are stopped, systemd reads the unit
// files again, then socket and service are enabled and started at once. Tests compare the whole
// list, so an extra, missing or reordered call fails them.
const std::vector<std::string> kReloadCalls{
    "--user stop com.calmora.CalmoraHelper.service com.calmora.CalmoraHelper.socket",
    "--user daemon-reload",
    "--user enable --now com.calmora.CalmoraHelper.socket com.calmora.CalmoraHelper.service",
};

TEST_F(HelperManagerTest, FirstStartWritesTheAgentCopiesTheHelperAndLoadsIt)
{
    manager.checkHelper();

    const auto service = home.configHome() / "systemd/user/com.calmora.CalmoraHelper.service";
    const auto socket = home.configHome() / "systemd/user/com.calmora.CalmoraHelper.socket";
    // The whole text is compared, so any change to the service unit has to be made here as well.
    EXPECT_EQ(test::readFile(service), "[Unit]\nDescription=Calmora helper\n\n[Service]\nExecStart=\"" +
                                           installedExecutable().string() +
                                           "\"\nRestart=on-failure\n\n[Install]\nWantedBy=default.target\n");
    // The newlines on both sides pin the setting to a full line of its own.
    EXPECT_NE(test::readFile(socket).find(
                  "\nListenStream=" +
                  (home.runtimeDir() / "calmora/com.calmora.CalmoraHelper.sock").string() + "\n"),
              std::string::npos);
    EXPECT_EQ(test::readFile(installedExecutable()), "helper version 2");
    EXPECT_TRUE(fs::exists(home.baseFolder() / "CalmoraHelper.app/Contents/Info.plist"));
    EXPECT_EQ(calls(), kReloadCalls);
    const auto output = printed();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output[0], "Copy helper from " + manager.bundledHelperPath().string() + " to " +
                             (home.baseFolder() / "CalmoraHelper.app").string());
    // This line is kept for a check that finds nothing to do, so an installing check must not
    // print it.
    EXPECT_EQ(std::count(output.begin(), output.end(), "Helper is updated"), 0);

    // The second check of the same launch finds everything current.
    fs::remove(callLog());
    manager.checkHelper();
    EXPECT_EQ(printed(), std::vector<std::string>{"Helper is updated"});
    // The log was removed above and any call would have created it again.
    EXPECT_TRUE(calls().empty());
}

TEST_F(HelperManagerTest, OutdatedHelperIsReplacedAndReloadedWithTheAgentLeftAlone)
{
    manager.checkHelper();
    const auto service = HelperManager::agentServicePath();
    // The text is no valid unit, which makes a rewrite easy to see: the update has to reload the
    // agent without writing its service file again.
    test::writeFile(service, "kept as it is");
    fs::remove(callLog());
    printed();

    setBundledHelper("helper version 3");
    manager.checkHelper();
    EXPECT_EQ(test::readFile(installedExecutable()), "helper version 3");
    EXPECT_EQ(test::readFile(service), "kept as it is");
    EXPECT_EQ(calls(), kReloadCalls);
    // Nothing may be left under the temporary name once the new copy is in place.
    EXPECT_FALSE(fs::exists(home.baseFolder() / ".CalmoraHelper.app.new"));

    // A missing installed executable counts as different too.
    fs::remove(installedExecutable());
    EXPECT_TRUE(manager.isHelperOutdated());
}

TEST_F(HelperManagerTest, EachExecutableIsDigestedAtMostOncePerCheckAndNotAgainWhileUnchanged)
{
    // 4 << 20 is 4,194,304 bytes, large enough that reading one executable stands out from the
    // small reads around it.
    constexpr std::uint64_t kSize = 4 << 20;
    std::string contents(kSize, '\0');
    // Gives a repeating pattern of the values 0 to 250: index 0 gives 0, index 1 gives 7919 % 251
    // = 138, index 2 gives 25.
    for (std::size_t index = 0; index < contents.size(); ++index)
        contents[index] = static_cast<char>(index * 7919 % 251);
    setBundledHelper(contents);
    manager.checkHelper(); // installs
    printed();

    // The copy is new to the manager: it alone is read, once, although the check asks twice.
    auto before = test::bytesRead();
    manager.checkHelper();
    EXPECT_EQ(printed(), std::vector<std::string>{"Helper is updated"});
    // At least one file's size and less than two: 4,194,304 up to 8,388,607 bytes. A second digest
    // of the copy, or one of the bundled file, would pass the upper limit.
    EXPECT_GE(test::bytesRead() - before, kSize);
    EXPECT_LT(test::bytesRead() - before, 2 * kSize);

    before = test::bytesRead();
    manager.checkHelper();
    EXPECT_EQ(printed(), std::vector<std::string>{"Helper is updated"});
    // A quarter of the size, 1,048,576 bytes, leaves room for small reads but not for a digest of
    // either file.
    EXPECT_LT(test::bytesRead() - before, kSize / 4) << "nothing changed, nothing needs reading";

    // A later start of the program in the same session finds the digests kept in the runtime folder;
    // after a new login (the folder emptied), or with the kept digests spoilt, each file is read once.
    const auto startAgain = [&] {
        // A new manager remembers nothing from the first one, so whatever it knows about the
        // digests comes from disk.
        HelperManager restarted(bundle.path(), std::make_shared<platform::SystemctlServiceManager>());
        const auto start = test::bytesRead();
        restarted.checkHelper();
        EXPECT_EQ(printed(), std::vector<std::string>{"Helper is updated"});
        return test::bytesRead() - start;
    };
    EXPECT_LT(startAgain(), kSize / 4);
    const auto kept = home.runtimeDir() / "calmora/helperDigests.json";
    ASSERT_TRUE(fs::exists(kept));
    // Masking with perms::all keeps the nine read, write and execute bits, which must be exactly
    // 0600.
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // In turn: no file at all, valid JSON with a number as the digest, and JSON that breaks off.
    const std::vector<std::string> spoilings{"", "{\"" + installedExecutable().string() + "\": {\"md5\": 1}}",
                                             "[1, 2"};
    for (const auto& spoilt : spoilings) {
        SCOPED_TRACE(spoilt);
        if (spoilt.empty())
            fs::remove(kept);
        else
            test::writeFile(kept, spoilt);
        const auto read = startAgain();
        // Both executables are read once each: at least 8,388,608 bytes, and less than the
        // 12,582,912 that a third reading would reach.
        EXPECT_GE(read, 2 * kSize);
        EXPECT_LT(read, 3 * kSize);
    }

    // A file changed in place (same size, new time) is read again and found different.
    contents[0] = 'x';
    // The first byte was 0 in the pattern, so this one byte is the whole difference in content.
    test::writeFile(installedExecutable(), contents);
    EXPECT_TRUE(manager.isHelperOutdated());
}

TEST_F(HelperManagerTest, BundleWithoutAHelperNeverCountsAsOutdatedButAMissingAgentIsStillLoaded)
{
    fs::remove_all(bundle.path() / "Contents");
    EXPECT_FALSE(manager.isHelperOutdated());
    manager.checkHelper();
    EXPECT_TRUE(fs::exists(HelperManager::agentServicePath()));
    // Either no installed executable or an empty one is accepted, but not one with content.
    EXPECT_FALSE(fs::exists(installedExecutable()) && fs::file_size(installedExecutable()) > 0);
    EXPECT_EQ(calls(), kReloadCalls);
}

TEST_F(HelperManagerTest, WithoutAServiceManagerTheHelperIsStartedDirectlyAndStoppedOnUninstall)
{
    // A stand-in helper that keeps running without arguments.
    startDirectlyAs(CALMORA_IDLE_PROGRAM);
    // It never listens: the check's wait for it is kept short.
    manager.setDirectStartWait(std::chrono::milliseconds(200));

    manager.checkHelper();
    const auto output = printed();
    EXPECT_NE(
        std::find(output.begin(), output.end(), "Started helper directly: " + installedExecutable().string()),
        output.end());
    // The script logs the daemon-reload that it refuses, which makes two lines with the stop
    // before it. The enable that would follow is not tried.
    EXPECT_EQ(calls().size(), 2u) << "stop and daemon-reload only";
    const auto pidFile = home.runtimeDir() / "calmora/com.calmora.CalmoraHelper.pid";
    ASSERT_TRUE(fs::exists(pidFile));
    const pid_t pid = std::stoi(test::readFile(pidFile));
    // Signal 0 sends nothing and just asks whether the process id exists.
    EXPECT_EQ(::kill(pid, 0), 0);

    manager.uninstallHelper();
    // An ended process that nobody has reaped yet no longer has an executable.
    const bool gone = test::eventually([&] { return ::kill(pid, 0) != 0 || !platform::executablePath(pid); });
    EXPECT_TRUE(gone);
    // The idle program does not end by itself, so a failed uninstall must not leave it running
    // after the test.
    if (!gone)
        ::kill(pid, SIGKILL);
    EXPECT_FALSE(fs::exists(HelperManager::agentServicePath()));
    EXPECT_FALSE(fs::exists(HelperManager::agentSocketPath()));
    EXPECT_FALSE(fs::exists(home.baseFolder() / "CalmoraHelper.app"));
    // The log still holds the calls of the check, so the uninstall's call is the last one.
    EXPECT_EQ(calls().back(),
              "--user disable --now com.calmora.CalmoraHelper.socket com.calmora.CalmoraHelper.service");
}

// The check waits for a helper it started directly to listen (the real one, in the test of the whole
// system), but not for one that has ended.
TEST_F(HelperManagerTest, WithoutAServiceManagerAHelperThatEndsAtOnceDoesNotHoldTheCheck)
{
    startDirectlyAs("/bin/true");
    // Far longer than the check may take: it ends as the helper does.
    manager.setDirectStartWait(std::chrono::minutes(10));

    // The steady clock does not follow changes of the system time, so the difference is time
    // really spent.
    const auto started = std::chrono::steady_clock::now();
    manager.checkHelper();
    EXPECT_LT(std::chrono::steady_clock::now() - started, test::waitBound(std::chrono::seconds(60)));
    const auto output = printed();
    EXPECT_NE(std::find(output.begin(), output.end(), "Helper started directly is not listening yet"),
              output.end());
}

TEST_F(HelperManagerTest, AServiceManagerThatCannotBeRunIsReportedAndTheFilesStillGo)
{
    // Puts both unit files in place, so that their absence at the end is the work of the
    // uninstall. It makes no systemctl call itself, as the empty log below shows.
    manager.installAgentPlist();
    auto serviceManager = std::make_shared<platform::FakeUserServiceManager>();
    platform::CommandResult notStarted;
    notStarted.error = "cannot start systemctl";
    serviceManager->answer("disable", notStarted);
    // A second manager over the same home and bundle, with the fake in place of the fixture's
    // SystemctlServiceManager.
    HelperManager(bundle.path(), serviceManager).uninstallHelper();

    EXPECT_EQ(printed(), std::vector<std::string>{"Failed to unload helper: cannot start systemctl"});
    // The fake records the command without the --user that the script sees, since
    // SystemctlServiceManager is not involved here.
    EXPECT_EQ(serviceManager->commands(),
              std::vector<std::string>{"disable --now com.calmora.CalmoraHelper.socket "
                                       "com.calmora.CalmoraHelper.service"});
    EXPECT_FALSE(fs::exists(HelperManager::agentServicePath()));
    EXPECT_FALSE(fs::exists(HelperManager::agentSocketPath()));
    EXPECT_TRUE(calls().empty()) << "the real systemctl was not run";
}

TEST_F(HelperManagerTest, WithoutAServiceManagerAnUpdateReplacesTheHelperStartedDirectly)
{
    const auto bundled = bundledExecutable();
    startDirectlyAs(CALMORA_IDLE_PROGRAM);
    manager.setDirectStartWait(std::chrono::milliseconds(200));
    const auto pidFile = home.runtimeDir() / "calmora/com.calmora.CalmoraHelper.pid";
    manager.checkHelper();
    ASSERT_TRUE(fs::exists(pidFile));
    const pid_t first = std::stoi(test::readFile(pidFile));

    // A new version (one more byte) takes the old one's file away while it runs; it must still be stopped.
    {
        // The unnamed stream is closed at the end of this statement, so the byte is in the file
        // before the check reads it. It goes to the bundled file, while the process runs from the
        // installed copy.
        std::ofstream(bundled, std::ios::app) << '\n';
    }
    manager.checkHelper();
    ASSERT_TRUE(fs::exists(pidFile));
    const pid_t second = std::stoi(test::readFile(pidFile));
    EXPECT_NE(second, first);
    const bool gone =
        test::eventually([&] { return ::kill(first, 0) != 0 || !platform::executablePath(first); });
    EXPECT_TRUE(gone) << "the outdated helper still runs";
    if (!gone)
        ::kill(first, SIGKILL);
    EXPECT_EQ(::kill(second, 0), 0);
    manager.uninstallHelper();
    // Cleans up if the uninstall did not end the second helper. A process that has ended but is
    // not reaped still answers signal 0, hence the question about its executable.
    if (::kill(second, 0) == 0 && platform::executablePath(second))
        ::kill(second, SIGKILL);
}

TEST_F(HelperManagerTest, UnitValuesCannotChangeTheUnitsMeaning)
{
    EXPECT_NE(HelperManager::serviceUnitText("/home/a \"b\"%h\\c/x")
                  .find("ExecStart=\"/home/a \\\"b\\\"%%h\\\\c/x\"\n"),
              std::string::npos);
    // %t would otherwise be replaced by systemd with the runtime folder.
    EXPECT_NE(HelperManager::socketUnitText("/run/%t/x.sock").find("ListenStream=/run/%%t/x.sock\n"),
              std::string::npos);
}

TEST_F(HelperManagerTest, CopyFileIfChangedCopiesOnlyADifferentReadableSource)
{
    const auto source = home.home() / "blocked.html";
    const auto destination = home.home() / "html/blocked.html";
    // The destination's folder is made beforehand, so the copies below depend on the two files
    // alone.
    fs::create_directories(destination.parent_path());

    HelperManager::copyFileIfChanged(source, destination); // missing source
    EXPECT_FALSE(fs::exists(destination));

    test::writeFile(source, "<html>1</html>");
    HelperManager::copyFileIfChanged(source, destination); // missing destination
    EXPECT_EQ(test::readFile(destination), "<html>1</html>");

    struct stat before {};
    ::stat(destination.c_str(), &before);
    HelperManager::copyFileIfChanged(source, destination); // identical: not touched
    struct stat after {};
    ::stat(destination.c_str(), &after);
    // Putting a new file in the old one's place would show as another inode number.
    EXPECT_EQ(before.st_ino, after.st_ino);

    // Same length as before with one digit changed, so size alone cannot tell the two apart.
    test::writeFile(source, "<html>2</html>");
    HelperManager::copyFileIfChanged(source, destination);
    EXPECT_EQ(test::readFile(destination), "<html>2</html>");
}

TEST_F(HelperManagerTest, FileDigestIsLowerCaseHexOrEmpty)
{
    test::writeFile(home.home() / "abc", "abc");
    // The well-known MD5 test value for the text "abc".
    EXPECT_EQ(HelperManager::fileMD5(home.home() / "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(HelperManager::fileMD5(home.home() / "missing"), "");
    // Bytes below 0x10 need their leading zero: 0x00 gives "00" and 0x0f gives "0f", so four bytes
    // always make eight digits.
    const unsigned char digest[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(md5DigestHex(digest, sizeof(digest)), "000fa0ff");
}

} // namespace
