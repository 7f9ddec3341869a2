// tools/run.sh as a person runs it, with the built stand-in, helper and link client in a temporary home;
// the build step and the desktop program are stand-ins, so that the script's own steps are what runs.
#include "SampleAccount.h"

#include "platform/CommandRunner.h"
#include "platform/LocalCalendar.h"
#include "records/User.h"
#include "support/Eventually.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace calmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kSource = fs::path(CALMORA_TEST_SOURCE_DIR) / "../..";
const fs::path kBinary = CALMORA_BINARY_DIR;
const fs::path kBundle = CALMORA_BUNDLE_DIR;

void writeProgram(const fs::path& path, const std::string& script)
{
    test::writeFile(path, "#!/bin/sh\n" + script);
    fs::permissions(path, fs::perms::owner_all);
}

class RunScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The build folder the script is pointed at: the built programs, and a desktop program that
        // only says it was started.
        fs::create_directories(build / "tools/standin");
        fs::create_directories(build / "tools/helperctl");
        fs::create_directories(build / "Calmora.app/Contents/MacOS");
        fs::create_symlink(kBinary / "tools/standin/calmora-standin",
                           build / "tools/standin/calmora-standin");
        fs::create_symlink(kBinary / "tools/helperctl/calmora-helperctl",
                           build / "tools/helperctl/calmora-helperctl");
        fs::create_symlink(kBundle / "Contents/Library", build / "Calmora.app/Contents/Library");
        writeProgram(build / "Calmora.app/Contents/MacOS/Calmora", "touch '" + started().string() + "'\n");
        // The build step: the targets are there already.
        writeProgram(
            tools.path() / "cmake",
            "case \"$*\" in *'--target help'*) printf '... Calmora\\n... CalmoraHelper\\n';; esac\n");
    }

    fs::path started() const { return home.home() / "calmora-started"; }

    // Runs the script until it starts the desktop program, then stops it as Ctrl-C does; its output.
    std::string runScript()
    {
        const fs::path output = home.home() / "run.out";
        const std::string path = tools.str() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        test::ScopedEnv searchPath("PATH", path);
        test::ScopedEnv buildDir("CALMORA_BUILD_DIR", build.string());
        // Two ports, chosen one after the other: the system may offer the first again.
        const int chosenWebPort = test::unusedLoopbackPort();
        int chosenIdentityPort = test::unusedLoopbackPort();
        while (chosenIdentityPort == chosenWebPort)
            chosenIdentityPort = test::unusedLoopbackPort();
        test::ScopedEnv webPort("CALMORA_STANDIN_WEB_PORT", std::to_string(chosenWebPort));
        test::ScopedEnv identityPort("CALMORA_STANDIN_IDENTITY_PORT", std::to_string(chosenIdentityPort));
        test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
        test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        fs::remove(started());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const std::string script = (kSource / "tools/run.sh").string();
        std::vector<char*> argv{const_cast<char*>("bash"), const_cast<char*>(script.c_str()), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawnp(&pid, "bash", &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (pid <= 0)
            return {};
        const bool reachedTheProgram = test::eventually([&] {
            int status = 0;
            return fs::exists(started()) || ::waitpid(pid, &status, WNOHANG) == pid;
        });
        EXPECT_TRUE(reachedTheProgram);
        ::kill(pid, SIGTERM); // the script stops the helper and the stand-in itself
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string text = test::readFile(output);
        EXPECT_TRUE(fs::exists(started())) << text;
        return text;
    }

    test::TempHome home;
    test::TempDir tools;
    fs::path build = home.home() / "build";
};

TEST_F(RunScriptTest, SignsTheTestAccountInOnlyWhereNobodyIsSignedIn)
{
    // Nobody signed in: the test account.
    std::string output = runScript();
    EXPECT_NE(output.find("signed in as ada@example.com"), std::string::npos) << output;
    const std::string testAccount = User::readCurrentUserId();
    EXPECT_FALSE(testAccount.empty()) << output;

    // An account of the person's own: it stays, and the script says so.
    sample::SampleAccountOptions options;
    options.now = std::chrono::system_clock::now();
    options.daysOfHistory = 1;
    options.userId = "auth0|own-account";
    sample::fillSampleAccount(options);
    ASSERT_EQ(User::readCurrentUserId(), "auth0|own-account");
    output = runScript();
    EXPECT_EQ(User::readCurrentUserId(), "auth0|own-account") << output;
    EXPECT_EQ(output.find("signed in as ada@example.com"), std::string::npos) << output;
    EXPECT_NE(output.find("keeping the account signed in already (auth0|own-account)"), std::string::npos)
        << output;
}

// A helper that serves already (its user service, or one an earlier run left) is used: the script starts
// no second one beside it, and leaves it running when it stops.
TEST_F(RunScriptTest, UsesAHelperThatServesAlreadyAndLeavesItRunning)
{
    const auto helperProgram =
        kBundle / "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper";
    pid_t helper = -1;
    {
        test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
        test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        std::vector<char*> argv{const_cast<char*>(helperProgram.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&helper, helperProgram.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    }
    const auto helperctl = (kBinary / "tools/helperctl/calmora-helperctl").string();
    EXPECT_TRUE(test::eventually([&] {
        return platform::runCommand({helperctl, "version"}, 60s).exitStatus == 0;
    }));

    const auto output = runScript();
    EXPECT_NE(output.find("a helper already serves this user; using it"), std::string::npos) << output;
    int status = 0;
    EXPECT_EQ(::waitpid(helper, &status, WNOHANG), 0) << "the helper was stopped with the script";
    const auto log = test::readFile(home.baseFolder() / "log/helper.log");
    EXPECT_EQ(log.find("Helper started"), log.rfind("Helper started")) << log;

    ::kill(helper, SIGTERM);
    ::waitpid(helper, &status, 0);
}

} // namespace
} // namespace calmora
