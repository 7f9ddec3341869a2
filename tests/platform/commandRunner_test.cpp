// Running other programs by argv: the exit status, the bound on waiting, programs that cannot start.
#include "platform/CommandRunner.h"

#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>

using namespace calmora::platform;
using namespace std::chrono_literals;

namespace {

// What a program that ends at once may take on a crowded machine.
const auto kGenerous = calmora::test::waitBound(60s);

TEST(RunCommand, ReportsTheExitStatusAndKillsAProgramThatOutlivesItsBound)
{
    const auto exited = runCommand({"sh", "-c", "exit 3"}, kGenerous);
    EXPECT_TRUE(exited.started);
    EXPECT_FALSE(exited.timedOut);
    EXPECT_EQ(exited.exitStatus, 3);

    const auto before = std::chrono::steady_clock::now();
    const auto hung = runCommand({"sleep", "3600"}, 200ms);
    EXPECT_LT(std::chrono::steady_clock::now() - before, kGenerous);
    EXPECT_TRUE(hung.started);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_FALSE(hung.exitStatus);
    EXPECT_FALSE(hung.error.empty());

    // Arguments are never read by a shell.
    const auto literal = runCommand({"test", "a;exit 0", "=", "a"}, kGenerous);
    EXPECT_EQ(literal.exitStatus, 1);
}

TEST(RunCommand, CapturesStandardOutputWhenAskedForItOfAnySize)
{
    EXPECT_EQ(runCommand({"printf", "'none'\\n"}, kGenerous, CommandOutput::capture).output, "'none'\n");
    EXPECT_EQ(runCommand({"printf", "dropped"}, kGenerous).output, "");
    // More than a pipe holds: read while the program runs, not only after it ended.
    const auto large = runCommand({"head", "-c", "300000", "/dev/zero"}, kGenerous, CommandOutput::capture);
    EXPECT_EQ(large.exitStatus, 0);
    EXPECT_EQ(large.output.size(), 300000u);
}

TEST(RunCommand, ProgramsThatCannotStartSayWhy)
{
    const auto missing = runCommand({"calmora-no-such-program"}, kGenerous);
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());

    std::string error;
    EXPECT_FALSE(startDetached({"/nonexistent/calmora-no-such-program"}, error));
    EXPECT_NE(error.find("cannot start"), std::string::npos) << error;
}

// A process that raised its own limit of open descriptors sets the one it started with for the programs
// it starts, whichever way it starts them.
TEST(RunCommand, ProgramsGetTheDescriptorLimitSetForThem)
{
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    const rlim_t lower = own.rlim_cur / 2;
    calmora::test::TempDir folder;
    const auto detachedLimit = folder.path() / "limit";

    setDescriptorLimitForPrograms(lower);
    const auto run = runCommand({"sh", "-c", "ulimit -Sn"}, kGenerous, CommandOutput::capture);
    std::string error;
    const auto detached = startDetached({"sh", "-c", "ulimit -Sn > '" + detachedLimit.string() + "'"}, error);
    setDescriptorLimitForPrograms(std::nullopt);
    EXPECT_EQ(run.output, std::to_string(lower) + "\n");
    ASSERT_TRUE(detached) << error;
    EXPECT_TRUE(calmora::test::eventually([&] {
        return std::filesystem::exists(detachedLimit) &&
               calmora::test::readFile(detachedLimit) == std::to_string(lower) + "\n";
    }));

    EXPECT_EQ(runCommand({"sh", "-c", "ulimit -Sn"}, kGenerous, CommandOutput::capture).output,
              std::to_string(own.rlim_cur) + "\n");
}

} // namespace
