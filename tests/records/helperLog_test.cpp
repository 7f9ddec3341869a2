/*
 * Drives the helper's log through its static interface and checks both places a message goes:
 * standard output, captured around the calls, and the file below the data home, read back line by
 * line. The log's state belongs to the whole process, so the fixture resets it around each test
 * and gives it a temporary home. setup() has to run before a message reaches the file; without it,
 * or when the file can't be written, the message is still printed.
 */
#include "records/HelperLog.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace calmora {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempHome;

class HelperLogTest : public ::testing::Test {
protected:
    // Runs once `home` exists, and the destructor's reset runs before `home` is gone, so a path
    // set up by one test does not outlive its folder.
    HelperLogTest() { HelperLog::resetForTesting(); }
    ~HelperLogTest() override { HelperLog::resetForTesting(); }

    fs::path logFile() const { return home.baseFolder() / "log/helper.log"; }

    TempHome home;
};

// Checks the shape of the stamp, not the time itself; group 1 is the message. Two lines run
// together would still match, which is why the concurrent test also counts distinct messages.
const std::regex stampedLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: (.*))");

TEST_F(HelperLogTest, WithoutSetupMessagesAreOnlyPrinted)
{
    testing::internal::CaptureStdout();
    HelperLog::log("Helper started");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Helper started\n");
    EXPECT_FALSE(HelperLog::logFilePath());
    EXPECT_FALSE(fs::exists(home.baseFolder()));
}

TEST_F(HelperLogTest, SetupCreatesTheFolderAndTheFirstLineCreatesTheFile)
{
    HelperLog::setup("helper");
    EXPECT_EQ(HelperLog::logFilePath(), logFile().string());
    EXPECT_TRUE(fs::is_directory(home.baseFolder() / "log"));
    EXPECT_FALSE(fs::exists(logFile()));

    testing::internal::CaptureStdout();
    HelperLog::log("first");
    // A value from outside that holds a line feed cannot forge a line of its own, in either place; nor
    // do other control characters reach the file or a terminal as they are.
    HelperLog::log(std::string("block evil.com\n2026-01-01 00:00:00: forged\t\x1b[2J\0end", 51));
    // The length 51 is passed because a plain C string would end at the NUL, after 47 characters.
    // The line feed comes out as a backslash and an n, so the message stays on one line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "first\nblock evil.com\\n2026-01-01 00:00:00: forged\\t\\x1B[2J\\x00end\n");

    const std::string contents = readFile(logFile());
    std::istringstream lines(contents);
    std::vector<std::string> messages;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, stampedLine)) << contents;
        messages.push_back(match[1]);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "first", "block evil.com\\n2026-01-01 00:00:00: forged\\t\\x1B[2J\\x00end"}));
}

TEST_F(HelperLogTest, ConcurrentLinesReachTheFileWhole)
{
    HelperLog::setup("helper");
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                HelperLog::log("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                               std::string(200, 'x'));
        });
    // Joined before the capture ends and the file is read, so the threads have logged everything
    // by then.
    for (auto& thread : threads)
        thread.join();
    testing::internal::GetCapturedStdout();

    std::istringstream lines(readFile(logFile()));
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, stampedLine)) << line;
        seen.insert(match[1]);
    }
    // 6 threads times 200 lines, each with its own text: a lost line, or two merged into one,
    // would leave the set below 1200.
    EXPECT_EQ(seen.size(), 1200u);
}

TEST_F(HelperLogTest, WriteFailuresAreOnlyPrinted)
{
    HelperLog::setup("helper");
    // Taken away after setup() made it, so that the write itself fails.
    fs::remove_all(home.baseFolder() / "log");
    testing::internal::CaptureStdout();
    HelperLog::log("lost");
    const std::string printed = testing::internal::GetCapturedStdout();
    // rfind from position 0 is a prefix test: the message comes first, then the error.
    EXPECT_EQ(printed.rfind("lost\nError writing log file: ", 0), 0u) << printed;
}

// The log is the user's alone: made owner-only, never written through a link planted in its place, nor
// into a file of another account.
TEST_F(HelperLogTest, TheLogIsOwnerOnlyAndNeitherALinkNorAnotherAccountsFileIsWritten)
{
    HelperLog::setup("helper");
    HelperLog::log("first");
    struct stat status {};
    ASSERT_EQ(::stat(logFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    fs::remove(logFile());
    test::writeFile(home.home() / "notes.txt", "mine\n");
    fs::create_symlink(home.home() / "notes.txt", logFile());
    testing::internal::CaptureStdout();
    HelperLog::log("through a link");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error writing log file: "), std::string::npos);
    EXPECT_EQ(readFile(home.home() / "notes.txt"), "mine\n");

    if (::geteuid() != 0)
        return; // only root can give a file away; tests run as root here and in CI
    // Removes the link, not notes.txt behind it.
    fs::remove(logFile());
    test::writeFile(logFile(), "");
    ASSERT_EQ(::chown(logFile().c_str(), 12345, 12345), 0);
    testing::internal::CaptureStdout();
    HelperLog::log("into a stranger's file");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error writing log file: belongs to another user"),
              std::string::npos);
    // Root may write to the file whatever its mode, so the empty contents come from the ownership
    // check, not from file permissions.
    EXPECT_EQ(readFile(logFile()), "");
}

TEST_F(HelperLogTest, SetupGoesOnWhenTheFolderCannotBeMade)
{
    // The data home is a file, so nothing can be created below it.
    test::writeFile(home.home() / "data", "not a folder");
    test::ScopedEnv data("XDG_DATA_HOME", (home.home() / "data").string());
    testing::internal::CaptureStdout();
    HelperLog::setup("helper");
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error creating log folder: ", 0), 0u);
    // The path is set although its folder is missing.
    EXPECT_EQ(HelperLog::logFilePath(), (home.home() / "data/Calmora/log/helper.log").string());
}

} // namespace
} // namespace calmora
