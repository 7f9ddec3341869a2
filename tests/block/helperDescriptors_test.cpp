// The built helper program against clients that try to take its descriptors or its memory through its
// local server, and a session request it cannot keep on disk: the helper keeps descriptors for its own
// files, its link and its records, serves its pages on, and never answers "OK" for a session it could
// lose.
#include "ConnectionFlood.h"
#include "HelperRequest.h"
#include "block/LocalFileServer.h"
#include "records/BlockSession.h"
#include "records/User.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

using namespace calmora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const fs::path kBuiltHelper =
    fs::path(CALMORA_BUNDLE_DIR) /
    "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper";
const fs::path kShippedFiles = fs::path(CALMORA_TEST_SOURCE_DIR) / "../../resources";

constexpr auto kSessionAccepted = R"({"error": "OK"})";

// The soft limit of open descriptors of process `pid`, from /proc/PID/limits.
std::optional<rlim_t> softDescriptorLimitOf(pid_t pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with("Max open files"))
            continue;
        std::istringstream fields(line.substr(std::strlen("Max open files")));
        rlim_t soft = 0;
        if (fields >> soft)
            return soft;
    }
    return std::nullopt;
}

// The most memory process `pid` has held at once so far, in bytes, from /proc/PID/status.
std::size_t peakMemoryOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(std::strlen("VmHWM:"))) * 1024;
    }
    return 0;
}

class HelperDescriptors : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.baseFolder() / "html");
        fs::copy_file(kShippedFiles / "blocked.html", home.baseFolder() / "html" / "blocked.html");
        // A session is run for somebody only.
        User::writeCurrentUserId("auth0|descriptors");
    }
    void TearDown() override
    {
        if (helper <= 0)
            return;
        ::kill(helper, SIGKILL);
        ::waitpid(helper, nullptr, 0);
    }

    // Starts the helper with the limits of open descriptors a user service gets, and waits until it
    // answers and its local server has noted its port.
    void startHelper(rlim_t soft, rlim_t hard)
    {
        ASSERT_TRUE(fs::exists(kBuiltHelper)) << kBuiltHelper;
        char* argv[] = {const_cast<char*>(kBuiltHelper.c_str()), nullptr};
        helper = ::fork();
        ASSERT_GE(helper, 0);
        if (helper == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            const rlimit limit{soft, hard};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            ::execve(argv[0], argv, environ);
            ::_exit(127);
        }
        ASSERT_TRUE(test::eventually([&] { return ask(nullptr) != "<no reply>"; }));
        const auto portFile = LocalFileServer::portFilePath();
        ASSERT_TRUE(portFile);
        ASSERT_TRUE(test::eventually([&] { return fs::exists(*portFile); }));
        port = std::stoi(test::readFile(*portFile));
    }

    // Sends the session (or, without one, asks for the active session) and gives the reply.
    static std::string ask(const BlockSession* session) { return test::askHelper(session); }
    bool runs(const BlockSession& session)
    {
        return ask(nullptr).find(session.sessionId) != std::string::npos;
    }

    static BlockSession session()
    {
        BlockSession made;
        made.mode = "Focus";
        made.startTime = std::chrono::system_clock::now();
        made.endTime = *made.startTime + 600s;
        made.blocklist = std::make_shared<Blocklist>("list", "Focus");
        made.blocklist->customWebsites = {"blocked.invalid"};
        return made;
    }

    std::optional<int> blockedPageStatus() const
    {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5s);
        client.set_read_timeout(5s);
        const auto page = client.Get("/html/blocked.html");
        return page ? std::optional<int>(page->status) : std::nullopt;
    }

    test::TempHome home;
    // No desktop: notices and window hiding have nothing to reach.
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    pid_t helper = -1;
    int port = 0;
};

// As from a second local account: four seconds of bodiless POSTs at 250 a second, each kept open, to a
// helper started with a soft limit of 512 descriptors and a hard one of 1,024.
TEST_F(HelperDescriptors, AFloodOfBodilessPostsLeavesTheHelperItsDescriptorsAndItsSessions)
{
    ASSERT_TRUE(test::roomForDescriptors(4096)) << "the flood's own ends";
    startHelper(512, 1024);
    EXPECT_EQ(softDescriptorLimitOf(helper), rlim_t{1024}) << "the helper takes all it may";

    std::size_t most = 0;
    const auto request = session();
    {
        test::BodilessPostFlood flood(port, 250);
        ASSERT_TRUE(flood.started());
        // The measurement: what the helper holds while the flood goes on.
        for (const auto until = Clock::now() + 4s; Clock::now() < until;) {
            most = std::max(most, test::openDescriptors(helper));
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(blockedPageStatus(), 200);
        EXPECT_EQ(ask(&request), kSessionAccepted);
        EXPECT_TRUE(test::eventually([&] { return runs(request); }));
        most = std::max(most, test::openDescriptors(helper));
    }
    std::cout << "the helper held at most " << most << " descriptors under the flood\n";
    EXPECT_LT(most, 512u);
}

// The programs the helper starts (here gsettings, which a session in proxy mode runs) get the limit of
// open descriptors the helper started with, not the one it raised for itself.
TEST_F(HelperDescriptors, ProgramsTheHelperStartsGetTheLimitItStartedWith)
{
    // A gsettings of our own: it notes its soft limit and answers as an empty store does.
    const auto programs = home.home() / "programs";
    const auto limits = home.home() / "limits";
    fs::create_directories(programs);
    test::writeFile(programs / "gsettings", "#!/bin/sh\nulimit -Sn >> '" + limits.string() +
                                                "'\n[ \"$1\" = get ] && echo \"''\"\nexit 0\n");
    fs::permissions(programs / "gsettings", fs::perms::owner_all);
    test::ScopedEnv path("PATH", programs.string() + ":" + std::getenv("PATH"));
    test::writeFile(home.baseFolder() / "config.json",
                    R"({"language": "en-US", "enableProxy": true, "redirectMethod": "localServer",)"
                    R"( "localServerPort": 9463, "redirectUrl": ""})");

    startHelper(512, 1024);
    const auto request = session();
    ASSERT_EQ(ask(&request), kSessionAccepted);
    ASSERT_TRUE(test::eventually([&] { return fs::exists(limits) && !test::readFile(limits).empty(); }));
    std::istringstream noted(test::readFile(limits));
    for (std::string line; std::getline(noted, line);)
        EXPECT_EQ(line, "512");
}

// As from a second local account: five seconds of requests for 2,700 ranges of the blocked page's picture,
// five a second, each kept open: the helper's memory stays near what it was and the page is answered.
TEST_F(HelperDescriptors, AFloodOfManyRangeRequestsLeavesTheHelperItsMemoryAndItsPage)
{
    fs::copy_file(kShippedFiles / "background.png", home.baseFolder() / "html" / "background.png");
    startHelper(1024, 1024);
    const auto before = peakMemoryOf(helper);
    int answered = 0;
    {
        test::RequestFlood flood(port, 5, test::manyRangesRequest("/html/background.png", 2700));
        ASSERT_TRUE(flood.started());
        answered = test::pagesAnsweredInTime(port, 50);
    }
    const auto grown = peakMemoryOf(helper) - before;
    std::cout << "under the flood the helper answered " << answered << " of 50 pages within 2 s and its peak "
              << "memory grew by " << grown / 1024 << " KiB (from " << before / 1024 << " KiB)\n";
    EXPECT_GE(answered, 45);
    EXPECT_LT(grown, std::size_t{64} << 20);
}

TEST_F(HelperDescriptors, ASessionThatCannotBeKeptIsRefusedAndNothingStarts)
{
    startHelper(1024, 1024);
    // Where the request would be kept stands a folder: the session cannot be put on disk.
    const auto kept = home.baseFolder() / "nextSession.json";
    fs::create_directories(kept / "in-the-way");
    const auto request = session();
    const auto refused = ask(&request);
    EXPECT_NE(refused.find("The session could not be kept: "), std::string::npos) << refused;
    EXPECT_EQ(refused.find("OK"), std::string::npos) << refused;
    // A pass comes within a second: nothing was handed to it.
    EXPECT_FALSE(test::eventually([&] { return runs(request); }, 3s));

    fs::remove_all(kept);
    EXPECT_EQ(ask(&request), kSessionAccepted);
    EXPECT_TRUE(test::eventually([&] { return runs(request); }));
}

} // namespace
