// The built helper program end to end: a temporary home, the stand-in web service, requests over the
// real socket, notices to a listening endpoint, kills and restarts.
#include "AppNoticeRecorder.h"
#include "HelperRequest.h"
#include "StandinHarness.h"
#include "blocklists/BlocklistManager.h"
#include "helperlink/HelperManager.h"
#include "helperlink/HelperProxy.h"
#include "helperlink/LinkListener.h"
#include "helperlink/LinkServiceNames.h"
#include "platform/CommandRunner.h"
#include "platform/FakeUserServiceManager.h"
#include "platform/Files.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/ProcessList.h"
#include "records/BlockSession.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "support/Eventually.h"
#include "support/ForeignListener.h"
#include "support/ServiceSocket.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>

extern char** environ;

using namespace calmora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path kBundle = CALMORA_BUNDLE_DIR;
const fs::path kHelperProgram =
    kBundle / "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper";

class HelperProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin.writeServiceJson(home.baseFolder());
        userId = standin->createUser("ada@example.com", "Secret-123");
        User user(userId);
        user.setToken(std::make_shared<Auth0Token>(standin->issueTokens(userId).accessToken));
        user.saveUser();
        User::writeCurrentUserId(userId);

        app.setDelegate(std::make_shared<test::AppNoticeDelegate>(recorder));
        std::string error;
        ASSERT_TRUE(app.resume(error)) << error;
    }
    void TearDown() override
    {
        if (helper > 0)
            killHelper();
        app.invalidate();
        User::setCurrent(nullptr);
    }

    void startHelper()
    {
        startHelperUntold();
        awaitHelper();
    }
    // Starts the helper as a service manager starts it again: nobody hands it an endpoint. Returns once
    // it answers.
    void startHelperUntold()
    {
        ASSERT_TRUE(fs::exists(kHelperProgram)) << kHelperProgram;
        char* argv[] = {const_cast<char*>(kHelperProgram.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&helper, kHelperProgram.c_str(), nullptr, nullptr, argv, environ), 0);
        ASSERT_TRUE(test::eventually([&] { return query() != "<no reply>"; }));
    }
    // Starts the helper held to permission bits as a helper run by an ordinary account is: root's
    // overrides of them are dropped from its bounding set, so a file it may not read gives it a real
    // EACCES.
    void startHelperHeldToPermissions()
    {
        ASSERT_TRUE(fs::exists(kHelperProgram)) << kHelperProgram;
        char* argv[] = {const_cast<char*>(kHelperProgram.c_str()), nullptr};
        helper = ::fork();
        ASSERT_GE(helper, 0);
        if (helper == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
                ::_exit(126);
            ::execve(argv[0], argv, environ);
            ::_exit(127);
        }
        awaitHelper();
    }
    // Waits until the helper answers, then gives it our endpoint for notices.
    void awaitHelper()
    {
        ASSERT_TRUE(test::eventually(
            [&] { return ask([](auto& h, auto reply) { h.queryVersionWith(reply); }) != "<no reply>"; }));
        handEndpoint(app.endpoint());
    }
    // Gives the helper `endpoint` for notices; returns once it has taken it. The helper serves the
    // messages of one connection in order, but each connection on a thread of its own: the version query
    // that follows on the same connection is answered only after the endpoint was taken, while a request
    // on a connection of its own could overtake it.
    void handEndpoint(const LinkEndpoint& endpoint)
    {
        EXPECT_NE(ask([&](auto& h, auto reply) {
                      h.setAppEndpoint(endpoint);
                      h.queryVersionWith(reply);
                  }),
                  "<no reply>");
    }
    // Starts the helper the way the service manager does for a socket unit: the listening socket is
    // ours, handed over as descriptor 3 with LISTEN_PID and LISTEN_FDS. On one processor, as on a
    // small machine, where the helper's first steps and its first request race most.
    void startSocketActivatedHelper(int listening)
    {
        ASSERT_TRUE(fs::exists(kHelperProgram)) << kHelperProgram;
        std::vector<std::string> environment{"LISTEN_FDS=1", "LISTEN_PID=0000000000"};
        for (char** entry = environ; *entry; ++entry) {
            if (!std::string_view(*entry).starts_with("LISTEN_"))
                environment.emplace_back(*entry);
        }
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        char* pidDigits = environment[1].data() + std::strlen("LISTEN_PID=");
        char* argv[] = {const_cast<char*>(kHelperProgram.c_str()), nullptr};
        helper = ::fork();
        ASSERT_GE(helper, 0);
        if (helper == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(0, &one);
            sched_setaffinity(0, sizeof one, &one);
            if (listening == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(listening, 3);
            long pid = ::getpid();
            for (int digit = 9; digit >= 0; --digit, pid /= 10)
                pidDigits[digit] = static_cast<char>('0' + pid % 10);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
    }

    // The helper's exit status, once it has exited by itself.
    int waitForExit()
    {
        int status = -1;
        test::eventually([&] { return waitpid(helper, &status, WNOHANG) != 0; }, 30s);
        helper = -1;
        return status;
    }

    std::string
    ask(const std::function<void(BrisktideHelperProtocol&, BrisktideHelperProtocol::TextReply)>& call)
    {
        auto promise = std::make_shared<std::promise<std::string>>();
        auto settled = std::make_shared<std::once_flag>();
        // A helper not listening yet fails the request at once: no need to wait out the bound.
        test::sendToHelper(
            [&](BrisktideHelperProtocol& h) {
                call(h, [promise, settled](const std::string& text) {
                    std::call_once(*settled, [&] { promise->set_value(text); });
                });
            },
            [promise, settled] { std::call_once(*settled, [&] { promise->set_value("<no reply>"); }); });
        auto future = promise->get_future();
        // The link fails a request whose reply has not come within its own bound: this one is only a guard.
        return future.wait_for(test::waitBound(120s)) == std::future_status::ready ? future.get()
                                                                                   : "<no reply>";
    }
    std::string execute(const BlockSession& session)
    {
        const auto json = session.toJsonString();
        return ask([&](auto& h, auto reply) { h.executeSessionWithSessionJson(json, reply); });
    }
    std::string query()
    {
        return ask([](auto& h, auto reply) { h.queryActiveSessionWithReply(reply); });
    }
    std::string stop()
    {
        return ask([](auto& h, auto reply) { h.stopCurrentSessionWithReply(reply); });
    }

    BlockSession session(std::chrono::seconds length)
    {
        BlockSession made;
        made.mode = "Work";
        made.startTime = std::chrono::system_clock::now();
        made.endTime = *made.startTime + length;
        return made;
    }
    // As the add-session page builds it, with its actual start; in whole seconds, so that the times
    // read back from the history compare.
    BlockSession requestedSession(std::chrono::seconds length, std::string mode = "Work")
    {
        BlockSession made;
        made.mode = std::move(mode);
        made.startTime = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        made.actualStartTime = made.startTime;
        made.endTime = *made.startTime + length;
        return made;
    }
    void killHelper()
    {
        kill(helper, SIGKILL);
        waitpid(helper, nullptr, 0);
        helper = -1;
    }
    // An orderly stop and a new start: nothing runs again and `sessionId` stays recorded once.
    void expectNothingLeftAfterARestart(const std::string& sessionId)
    {
        kill(helper, SIGTERM);
        EXPECT_EQ(waitForExit(), 0);
        startHelper();
        EXPECT_EQ(query(), R"({"error": "No block executor"})");
        EXPECT_EQ(historyCount(sessionId), 1u);
    }
    // The request the helper keeps until the session runs.
    fs::path keptRequest() { return home.baseFolder() / "nextSession.json"; }
    std::size_t historyCount(const std::string& sessionId)
    {
        std::size_t count = 0;
        for (const auto& item : SessionHistory(userId, true).query(std::nullopt, std::nullopt))
            count += item.sessionId == sessionId ? 1 : 0;
        return count;
    }
    bool uploaded(const std::string& sessionId)
    {
        for (const auto& request : standin->requests()) {
            if (request.method == "POST" && request.path == "/sessions" &&
                request.body.find(sessionId) != std::string::npos)
                return true;
        }
        return false;
    }
    std::optional<int> endedDuration()
    {
        for (const auto& notice : recorder->notices()) {
            if (notice.starts_with("sessionEndedWithDuration:"))
                return std::stoi(notice.substr(notice.find(':') + 1));
        }
        return std::nullopt;
    }
    std::string helperLog() { return test::readFile(home.baseFolder() / "log" / "helper.log"); }
    bool noticed(const std::string& notice)
    {
        const auto notices = recorder->notices();
        return std::find(notices.begin(), notices.end(), notice) != notices.end();
    }

    test::TempHome home;
    // No desktop: notices and window hiding have nothing to reach.
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    standin::StandinHarness standin;
    std::string userId;
    std::shared_ptr<test::AppNoticeRecorder> recorder = std::make_shared<test::AppNoticeRecorder>();
    LinkListener app{std::string(kAppServiceName), [](const std::string&) {
                     }};
    pid_t helper = -1;
};

TEST_F(HelperProgramTest, RunsASessionToItsEndAndAnswersStopsRecordsAndSyncsIt)
{
    startHelper();
    EXPECT_EQ(query(), R"({"error": "No block executor"})");
    EXPECT_EQ(stop(), R"({"error": "No block executor"})");
    // A request the helper cannot read is refused out loud; the sender is not left waiting.
    EXPECT_EQ(ask([](auto& h, auto reply) { h.executeSessionWithSessionJson("{\"mode\": ", reply); }),
              R"({"error": "Invalid session JSON"})");

    const auto short_ = session(3s);
    EXPECT_EQ(execute(short_), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return noticed("sessionStarted"); }));
    // The first pass ran it by now.
    const auto startNoticedAt = std::chrono::system_clock::now();
    const auto running = BlockSession::fromJson(query());
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->sessionId, short_.sessionId);
    // Whole seconds from the first pass that ran it to the pass that found it due: about 3, less only
    // when a loaded machine delays the first pass, more only when it delays the last.
    std::optional<int> ended;
    ASSERT_TRUE(test::eventually([&] { return (ended = endedDuration()).has_value(); }));
    const auto leftAtNotice =
        std::chrono::duration_cast<std::chrono::seconds>(*short_.endTime - startNoticedAt).count();
    EXPECT_GE(*ended, std::min<std::int64_t>(2, leftAtNotice - 1));
    EXPECT_LE(*ended, 10);
    EXPECT_EQ(query(), R"({"error": "No block executor"})");
    EXPECT_EQ(historyCount(short_.sessionId), 1u);
    EXPECT_TRUE(test::eventually([&] { return uploaded(short_.sessionId); }));

    const auto stopped = session(600s);
    EXPECT_EQ(execute(stopped), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return query().find(stopped.sessionId) != std::string::npos; }));
    EXPECT_EQ(stop(), R"({"error": "OK"})");
    // The pass that ends the session comes at once and may fall before any request that follows: each is
    // answered as the session stands then, still ending, just ended (its executor is dropped as it is
    // said) or gone. A second stop is harmless either way.
    const auto endingOrEnded = [](const std::string& whileEnding) {
        return ::testing::AnyOf(whileEnding, R"({"error": "blockExecutor is not running"})",
                                R"({"error": "No block executor"})");
    };
    EXPECT_THAT(stop(), endingOrEnded(R"({"error": "OK"})"));
    EXPECT_THAT(query(), endingOrEnded(R"({"error": "blockExecutor is terminating"})"));
    ASSERT_TRUE(test::eventually([&] { return historyCount(stopped.sessionId) == 1; }));
    EXPECT_TRUE(test::eventually([&] { return query() == R"({"error": "No block executor"})"; }));
    EXPECT_TRUE(test::eventually([&] { return uploaded(stopped.sessionId); }));

    kill(helper, SIGTERM);
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_NE(helperLog().find("Helper exited"), std::string::npos);
}

TEST_F(HelperProgramTest, NoticesReachAMainProgramWhoseRequestsCameBeforeASocketActivatedStart)
{
    std::string error;
    const int listening = test::listenOnServicePath(kHelperServiceName, error);
    ASSERT_GE(listening, 0) << error;

    // The main program's launch requests wait in the socket's queue until the helper runs; the first
    // is served as soon as the helper listens.
    HelperProxy::sendRequest([&](BrisktideHelperProtocol& h) { h.setAppEndpoint(app.endpoint()); });
    startSocketActivatedHelper(listening);
    ::close(listening);
    const auto started = session(600s);
    ASSERT_TRUE(test::eventually([&] { return execute(started) == R"({"error": "OK"})"; }));
    EXPECT_TRUE(test::eventually([&] { return noticed("sessionStarted"); })) << helperLog();
    EXPECT_EQ(helperLog().find("Dropped an endpoint"), std::string::npos) << helperLog();
}

TEST(HelperControl, SaysAtOnceThatNoHelperListens)
{
    test::TempHome home;
    const auto helperctl = fs::path(CALMORA_BINARY_DIR) / "tools/helperctl/calmora-helperctl";
    ASSERT_TRUE(fs::exists(helperctl)) << helperctl;
    const auto timed = [&](const std::vector<std::string>& argv) {
        const auto start = std::chrono::steady_clock::now();
        const auto status = platform::runCommand(argv, 60s).exitStatus;
        return std::pair{status, std::chrono::steady_clock::now() - start};
    };
    // Its usage, which asks the helper nothing, shows how long the client takes to start and end on this
    // machine as it is loaded now: seconds, on a crowded one under the sanitizers.
    const auto [usageStatus, usageTook] = timed({helperctl.string()});
    EXPECT_EQ(usageStatus, 2);
    const auto [status, took] = timed({helperctl.string(), "query"});
    EXPECT_EQ(status, 1);
    // Not the ten seconds it gives a helper that is there but slow to answer.
    EXPECT_LT(took, usageTook + 5s);
}

TEST(HelperControl, RefusesAListenerOfAnotherUserInTheHelpersPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    test::TempHome home;
    std::string error;
    ASSERT_TRUE(platform::linkRuntimeDirectory(error)) << error;
    test::ForeignListener foreign(platform::socketPathForService(kHelperServiceName), 65534,
                                  R"({"reply":"{\"error\": \"OK\"}"})");
    ASSERT_TRUE(foreign.listening());
    const auto helperctl = fs::path(CALMORA_BINARY_DIR) / "tools/helperctl/calmora-helperctl";
    const auto result =
        platform::runCommand({helperctl.string(), "start", "5"}, 60s, platform::CommandOutput::capture);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "");
}

// Each subcommand of the link client says in words what the helper did, on standard output with status
// 0, or what failed, on standard error with status 1; a running session is its JSON.
TEST_F(HelperProgramTest, HelperControlSaysInWordsWhatTheHelperDid)
{
    struct Said {
        std::optional<int> status;
        std::string out;
        std::string err;
    };
    const auto helperctl = [&](const std::vector<std::string>& arguments) {
        const auto errors = home.home() / "helperctl.err";
        std::vector<std::string> argv{
            "sh", "-c", "\"$@\" 2>\"" + errors.string() + "\"", "sh",
            (fs::path(CALMORA_BINARY_DIR) / "tools/helperctl/calmora-helperctl").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto result = platform::runCommand(argv, 60s, platform::CommandOutput::capture);
        return Said{result.exitStatus, result.output, test::readFile(errors)};
    };
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string words; // the start of its last lines, on standard error for a failure
    };
    // Signing in also prints the web service's answers (as the desktop program logs them) before its
    // own words.
    const auto expectSaid = [&](const Case& step) {
        SCOPED_TRACE(step.arguments.front());
        const auto said = helperctl(step.arguments);
        EXPECT_EQ(said.status, step.status) << said.out << said.err;
        const auto words = "\n" + (step.status == 0 ? said.out : said.err);
        const auto at = words.rfind("\n" + step.words);
        ASSERT_NE(at, std::string::npos) << words;
        const auto rest = words.substr(at + 1 + step.words.size());
        EXPECT_TRUE(words.ends_with('\n') && rest.find('\n') >= rest.size() - 1) << words;
        if (step.status == 0) {
            EXPECT_EQ(said.err, "");
        }
        // Looking up the blocklists echoes none of them: a start says its answer alone.
        if (step.arguments.front() == "start") {
            EXPECT_EQ(said.out, step.status == 0 ? step.words : "");
        }
    };

    startHelper();
    for (const auto& step : std::vector<Case>{
             {{"query"}, 0, "No session is running.\n"},
             {{"stop"}, 1, "No session is running.\n"},
             // A session of a blocklist the account does not have would block nothing: it is not sent.
             {{"start", "10"}, 1, "No blocklist is named \"Work\", and there are no blocklists.\n"},
         })
        expectSaid(step);
    BlocklistManager store(*User::userFolderFor(userId), false);
    for (const auto& [name, updated] : {std::pair{"Social", 2}, {"Late \"night\"\x1b[31m", 1}}) {
        Blocklist blocklist("uuid-" + std::to_string(updated), name);
        blocklist.updateTime = std::chrono::system_clock::time_point(std::chrono::seconds(updated));
        ASSERT_TRUE(store.saveBlocklist(blocklist));
    }
    for (const auto& step : std::vector<Case>{
             {{"start", "10"},
              1,
              R"(No blocklist is named "Work". The blocklists are: "Social", "Late \"night\"\x1B[31m".)"
              "\n"},
             {{"query"}, 0, "No session is running.\n"},
             {{"start", "10", "Social"}, 0, "Started a 10-minute session of \"Social\".\n"},
         })
        expectSaid(step);
    std::shared_ptr<BlockSession> running;
    ASSERT_TRUE(test::eventually([&] {
        const auto said = helperctl({"query"});
        return said.status == 0 && (running = BlockSession::fromJson(said.out)) != nullptr;
    }));
    EXPECT_EQ(running->mode, "Social");
    for (const auto& step : std::vector<Case>{
             {{"stop"}, 0, "Stopped the running session; it will be recorded and synchronised.\n"},
             {{"version"}, 0, "Helper version "},
             {{"reload-user"}, 0, "The helper rereads the signed-in user.\n"},
             {{"sign-in", "ada@example.com", "Secret-123"},
              0,
              "Signed in as ada@example.com (user " + userId + ").\nThe helper uses this account now.\n"},
             {{"sign-in", "ada@example.com", "wrong"}, 1, "Sign-in failed: "},
             {{"start", "0"}, 2, ""},
         })
        expectSaid(step);
    ASSERT_TRUE(test::eventually([&] { return historyCount(running->sessionId) == 1; }));

    // Signed out (the desktop program's Log Out removes "currentUser" and has the helper reread it), a
    // session would be recorded nowhere: the helper refuses it, a built-in blocklist's too. With
    // "currentUser" unreadable, the client's own line about it goes to standard error beside the refusal.
    // Has the helper reread "currentUser", its `reloads`-th time without a user.
    const auto rereadWithoutAUser = [&](std::size_t reloads) {
        expectSaid({{"reload-user"}, 0, "The helper rereads the signed-in user.\n"});
        ASSERT_TRUE(test::eventually([&] {
            const auto log = helperLog();
            std::size_t seen = 0;
            for (auto at = log.find("reload userId: \n"); at != std::string::npos;
                 at = log.find("reload userId: \n", at + 1))
                ++seen;
            return seen == reloads;
        })) << helperLog();
    };
    fs::copy_file(fs::path(CALMORA_TEST_SOURCE_DIR) / "../../resources/blocklists.json",
                  home.baseFolder() / "blocklists.json", fs::copy_options::overwrite_existing);
    fs::remove(home.baseFolder() / "currentUser");
    rereadWithoutAUser(1);
    expectSaid(
        {{"start", "2", "Social Media"},
         1,
         "Nobody is signed in, so no session was started: sign in first (in the desktop program, or with "
         "calmora-helperctl sign-in EMAIL PASSWORD).\n"});
    fs::create_directory(home.baseFolder() / "currentUser");
    rereadWithoutAUser(2);
    const auto unreadable = helperctl({"start", "2", "Social Media"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_NE(unreadable.err.find("Failed to read " + (home.baseFolder() / "currentUser").string()),
              std::string::npos)
        << unreadable.err;
    EXPECT_TRUE(
        unreadable.err.ends_with("The helper did not start the session: No signed-in user could be read\n"))
        << unreadable.err;
    EXPECT_EQ(query(), R"({"error": "No block executor"})");
    fs::remove(home.baseFolder() / "currentUser");
    User::writeCurrentUserId(userId);

    killHelper();
    for (const auto& step : std::vector<Case>{
             {{"stop"}, 1, "The helper is not running or cannot be reached: "},
             {{"sign-in", "ada@example.com", "Secret-123"},
              0,
              "Signed in as ada@example.com (user " + userId + ").\nThe helper could not be told ("},
         })
        expectSaid(step);
}

// Another account's listener left at the helper's socket does not keep the helper from serving: the
// socket is not ours, so it is replaced, and nothing reaches that listener.
TEST_F(HelperProgramTest, ServesThoughAListenerOfAnotherUserHeldItsSocket)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    test::ForeignListener foreign(platform::socketPathForService(kHelperServiceName), 65534,
                                  R"({"reply":"{\"error\": \"OK\"}"})");
    ASSERT_TRUE(foreign.listening());
    startHelper();
    EXPECT_EQ(query(), R"({"error": "No block executor"})");
    EXPECT_EQ(foreign.received(), "");
}

// One helper serves a user. A second one (started by hand, or in a race) says so in the log and ends as a
// helper ends by itself, with status 0, which its service is not restarted for; the first serves on.
TEST_F(HelperProgramTest, ASecondHelperSaysAnotherServesAndEndsQuietly)
{
    startHelper();
    pid_t second = -1;
    char* argv[] = {const_cast<char*>(kHelperProgram.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&second, kHelperProgram.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = -1;
    if (!test::eventually([&] { return ::waitpid(second, &status, WNOHANG) == second; }, 30s)) {
        ::kill(second, SIGKILL);
        ::waitpid(second, nullptr, 0);
        FAIL() << "the second helper still runs";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto log = helperLog();
    EXPECT_NE(log.find("Another helper already serves this user on " +
                       platform::socketPathForService(kHelperServiceName).string() + " (process " +
                       std::to_string(helper) + "); this one ends"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Failed to listen"), std::string::npos) << log;
    EXPECT_EQ(query(), R"({"error": "No block executor"})");
}

// The desktop program's helper check meets a helper started by hand, as tools/run.sh starts one, where no
// user manager answers: it starts no second helper and runs no systemctl, and says why. Its installation
// is left for a later start, which makes it and starts its own helper once that one has ended; an
// update then replaces the helper it started.
TEST_F(HelperProgramTest, TheProgramsHelperCheckLeavesAHelperStartedByHandToServe)
{
    startHelper();
    auto serviceManager = std::make_shared<platform::FakeUserServiceManager>();
    platform::CommandResult noUserManager;
    noUserManager.started = true;
    noUserManager.exitStatus = 1;
    serviceManager->answer("stop", noUserManager);
    serviceManager->answer("daemon-reload", noUserManager);
    HelperManager manager(kBundle, serviceManager);
    const auto pidFile =
        platform::socketPathForService(kHelperServiceName).parent_path() / "com.calmora.CalmoraHelper.pid";
    const auto startedByTheCheck = [&]() -> pid_t {
        return fs::exists(pidFile) ? std::stoi(test::readFile(pidFile)) : -1;
    };
    const auto runs = [](pid_t pid) {
        return ::kill(pid, 0) == 0 && platform::executablePath(pid);
    };
    const auto check = [&] {
        std::ostringstream printed;
        auto* const previous = std::cout.rdbuf(printed.rdbuf());
        manager.checkHelper();
        std::cout.rdbuf(previous);
        return printed.str();
    };

    const auto printed = check();
    EXPECT_NE(printed.find("Another helper already serves (process " + std::to_string(helper) + ", "),
              std::string::npos)
        << printed;
    EXPECT_EQ(serviceManager->commands(), std::vector<std::string>{});
    EXPECT_EQ(startedByTheCheck(), -1) << "a second helper was started";
    EXPECT_FALSE(fs::exists(HelperManager::agentServicePath()));
    EXPECT_EQ(helperLog().find("Failed to listen"), std::string::npos) << helperLog();

    ::kill(helper, SIGTERM);
    EXPECT_EQ(waitForExit(), 0);
    check();
    const pid_t started = startedByTheCheck();
    ASSERT_GT(started, 0) << "the later start started no helper";
    EXPECT_TRUE(fs::exists(HelperManager::agentServicePath()));
    EXPECT_TRUE(test::eventually([&] { return query() != "<no reply>"; }));

    const auto installed = HelperManager::installedExecutablePath();
    fs::copy_file(installed, installed.string() + ".new");
    std::ofstream(installed.string() + ".new", std::ios::app) << '\n';
    fs::rename(installed.string() + ".new", installed);
    check();
    const pid_t replacement = startedByTheCheck();
    EXPECT_NE(replacement, started);
    EXPECT_TRUE(test::eventually([&] { return !runs(started); })) << "the outdated helper still runs";
    EXPECT_TRUE(test::eventually([&] { return query() != "<no reply>"; }));
    for (const pid_t pid : {started, replacement}) {
        if (pid > 0 && runs(pid)) {
            ::kill(pid, SIGTERM);
            EXPECT_TRUE(test::eventually([&] { return !runs(pid); }));
        }
    }
}

// A helper that starts again (after a crash, here a kill) beside a running main program is handed
// nothing, yet tells the program of its sessions: it finds the program's listener itself. An endpoint
// handed to it later still takes the notices.
TEST_F(HelperProgramTest, AHelperStartedAgainTellsTheRunningMainProgram)
{
    startHelper();
    killHelper();
    startHelperUntold();
    EXPECT_EQ(execute(session(600s)), R"({"error": "OK"})");
    EXPECT_TRUE(test::eventually([&] { return noticed("sessionStarted"); })) << helperLog();
    EXPECT_EQ(stop(), R"({"error": "OK"})");
    EXPECT_TRUE(test::eventually([&] { return endedDuration().has_value(); })) << helperLog();

    const auto later = std::make_shared<test::AppNoticeRecorder>();
    LinkListener laterApp{std::string(kAppServiceName) + ".later", [](const std::string&) {
                          }};
    laterApp.setDelegate(std::make_shared<test::AppNoticeDelegate>(later));
    std::string error;
    ASSERT_TRUE(laterApp.resume(error)) << error;
    handEndpoint(laterApp.endpoint());
    ASSERT_TRUE(test::eventually([&] { return query() == R"({"error": "No block executor"})"; }));
    EXPECT_EQ(execute(session(600s)), R"({"error": "OK"})");
    EXPECT_EQ(later->waitFor(1), std::vector<std::string>{"sessionStarted"});
    const auto notices = recorder->notices();
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "sessionStarted"), 1);
    laterApp.invalidate();
}

// A main program frozen with its listener's backlog full when the helper starts takes no connection:
// the helper gives up on it and serves. How long a start takes varies widely with the machine's load, so
// it is set against a helper started while no main program listens, in the same run; a helper that waited
// for the frozen program would stay silent far beyond that and any connect bound.
TEST_F(HelperProgramTest, AMainProgramWhoseBacklogIsFullDoesNotKeepTheHelperFromServing)
{
    app.invalidate();
    auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(startHelperUntold());
    const auto alone = std::chrono::steady_clock::now() - started;
    killHelper();

    const test::FullBacklogListener frozen(kAppServiceName);
    ASSERT_TRUE(frozen.ready()) << frozen.error;
    started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(startHelperUntold()) << helperLog();
    const auto besideFrozen = std::chrono::steady_clock::now() - started;
    const auto ms = [](auto duration) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    };
    std::cout << "the helper answered after " << ms(alone) << " ms alone, " << ms(besideFrozen)
              << " ms beside the frozen program\n";
    EXPECT_LT(besideFrozen, alone + test::waitBound(10s));
    EXPECT_EQ(query(), R"({"error": "No block executor"})");
    const auto running = session(600s);
    EXPECT_EQ(execute(running), R"({"error": "OK"})");
    EXPECT_TRUE(test::eventually([&] { return query().find(running.sessionId) != std::string::npos; }));
}

TEST_F(HelperProgramTest, KilledMidSessionResumesOnRestartAndRecordsItOnce)
{
    startHelper();
    const auto interrupted = session(6s);
    EXPECT_EQ(execute(interrupted), R"({"error": "OK"})");
    // Killed once the session is kept for resuming.
    ASSERT_TRUE(test::eventually([&] {
        const auto config = home.baseFolder() / "config.json";
        return fs::exists(config) && test::readFile(config).find(interrupted.sessionId) != std::string::npos;
    }));
    killHelper();
    EXPECT_EQ(historyCount(interrupted.sessionId), 0u);

    const auto restart = std::chrono::system_clock::now();
    startHelper();
    EXPECT_TRUE(test::eventually(
        [&] { return helperLog().find("Try to resume from last session") != std::string::npos; }));
    ASSERT_TRUE(test::eventually([&] { return historyCount(interrupted.sessionId) == 1; }));
    const auto rows = SessionHistory(userId, true).query(std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_LT(rows[0].actualStartTime, restart) << "the resumed session keeps its first start";

    expectNothingLeftAfterARestart(interrupted.sessionId);
}

// Each kill below comes right after the reply, so the pass that would start the session (up to a second
// later) has most likely not run yet; when it has, the session is resumed from "config.json" instead and
// the outcome is the same.
TEST_F(HelperProgramTest, SessionAcceptedJustBeforeAKillRunsAfterTheRestartAndIsRecordedOnce)
{
    startHelper();
    const auto requested = requestedSession(600s);
    EXPECT_EQ(execute(requested), R"({"error": "OK"})");
    killHelper();
    // On disk before the reply: still as the request, or as the running session when a pass came first.
    const auto kept = fs::exists(keptRequest()) ? keptRequest() : home.baseFolder() / "config.json";
    ASSERT_TRUE(fs::exists(kept)) << "on disk before the reply";
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(test::readFile(kept).find(requested.sessionId), std::string::npos);

    startHelper();
    ASSERT_TRUE(test::eventually([&] { return query().find(requested.sessionId) != std::string::npos; }));
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(keptRequest()); }));
    EXPECT_EQ(stop(), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return historyCount(requested.sessionId) == 1; }));
    const auto rows = SessionHistory(userId, true).query(std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].actualStartTime, *requested.actualStartTime);

    expectNothingLeftAfterARestart(requested.sessionId);
}

TEST_F(HelperProgramTest, SessionWhoseEndPassedWhileTheHelperWasDownIsRecordedOnceToItsPlannedEnd)
{
    startHelper();
    const auto requested = requestedSession(2s);
    EXPECT_EQ(execute(requested), R"({"error": "OK"})");
    killHelper();
    ASSERT_TRUE(test::eventually([&] { return std::chrono::system_clock::now() > *requested.endTime + 1s; }));

    startHelper();
    ASSERT_TRUE(test::eventually([&] { return historyCount(requested.sessionId) == 1; }));
    const auto rows = SessionHistory(userId, true).query(std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].actualStartTime, *requested.actualStartTime);
    EXPECT_EQ(rows[0].actualEndTime, *requested.endTime);
    EXPECT_TRUE(test::eventually([&] { return query() == R"({"error": "No block executor"})"; }));
    EXPECT_FALSE(fs::exists(keptRequest()));
    EXPECT_EQ(historyCount(requested.sessionId), 1u);
}

// A base folder left open to others is closed at start; a request planted there by another account is
// not run, and a settings file that would stop any reader (a FIFO) is refused: each with a line in the
// log, and the helper goes on with defaults.
TEST_F(HelperProgramTest, PlantedAndStrangeStoredFilesAreRefusedAndTheHelperGoesOn)
{
    ASSERT_EQ(::geteuid(), 0u) << "giving a file to another account needs root, as here and in CI";
    ::chmod(home.baseFolder().c_str(), 0755);
    const auto planted = requestedSession(600s, "Planted");
    test::writeFile(keptRequest(), planted.toJsonString());
    ASSERT_EQ(::chown(keptRequest().c_str(), 12345, 12345), 0);
    ASSERT_EQ(::mkfifo((home.baseFolder() / "config.json").c_str(), 0644), 0);

    startHelper();
    ASSERT_TRUE(test::eventually([&] {
        return helperLog().find("Failed to read requested session: belongs to another user") !=
               std::string::npos;
    })) << helperLog();
    EXPECT_EQ(fs::status(home.baseFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(query(), R"({"error": "No block executor"})");

    const auto mine = requestedSession(600s);
    EXPECT_EQ(execute(mine), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return query().find(mine.sessionId) != std::string::npos; }))
        << helperLog();
    EXPECT_NE(helperLog().find("not a regular file"), std::string::npos) << helperLog();
    EXPECT_EQ(stop(), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return historyCount(mine.sessionId) == 1; }));
    EXPECT_EQ(historyCount(planted.sessionId), 0u);
}

// A request answered "OK" whose file cannot be read for a while when the helper starts (here its mode, as
// a helper run by an ordinary account meets it) is left in place, and runs once it can be read.
TEST_F(HelperProgramTest, AKeptRequestThatCannotBeReadForAWhileRunsOnceItCanBe)
{
    ASSERT_EQ(::geteuid(), 0u) << "dropping the overrides of permission bits needs root, as here and in CI";
    const auto requested = requestedSession(600s);
    test::writeFile(keptRequest(), requested.toJsonString());
    fs::permissions(keptRequest(), fs::perms::none);

    startHelperHeldToPermissions();
    ASSERT_TRUE(test::eventually([&] {
        return helperLog().find("Failed to read requested session: Permission denied") != std::string::npos;
    })) << helperLog();
    ASSERT_TRUE(fs::exists(keptRequest())) << "left in place";
    EXPECT_EQ(query(), R"({"error": "No block executor"})");

    fs::permissions(keptRequest(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(test::eventually([&] { return query().find(requested.sessionId) != std::string::npos; }))
        << helperLog();
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(keptRequest()); }));
    EXPECT_EQ(stop(), R"({"error": "OK"})");
    EXPECT_TRUE(test::eventually([&] { return historyCount(requested.sessionId) == 1; }));
}

TEST_F(HelperProgramTest, BurstOfTwoRequestsThenAKillRunsOnlyTheSecond)
{
    startHelper();
    const auto first = requestedSession(600s, "First");
    const auto second = requestedSession(600s, "Second");
    EXPECT_EQ(execute(first), R"({"error": "OK"})");
    EXPECT_EQ(execute(second), R"({"error": "OK"})");
    killHelper();
    // Rarely a pass falls between the two requests and starts the first. It has run once it is saved as
    // the running session; a kill before that save leaves nothing of it to record.
    const auto config = home.baseFolder() / "config.json";
    const bool firstRan =
        fs::exists(config) && test::readFile(config).find(first.sessionId) != std::string::npos;

    startHelper();
    ASSERT_TRUE(test::eventually([&] { return query().find(second.sessionId) != std::string::npos; }));
    EXPECT_EQ(stop(), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return historyCount(second.sessionId) == 1; }));
    EXPECT_EQ(historyCount(first.sessionId), firstRan ? 1u : 0u);
    const auto log = helperLog();
    EXPECT_EQ(log.find("Start a session First"), log.rfind("Start a session First"))
        << "never started after the restart";
}

// Record files that cannot be read: damaged, planted by another account, or made to stop a reader. A
// session the helper has said "OK" to ends up in the history all the same, at the latest after the next
// start; one it cannot record for anybody is refused out loud.
class UnreadableRecordFilesTest : public HelperProgramTest {
protected:
    enum class Damage { malformed, wrongShape, link, anotherAccounts, fifo, overTheCap, overlongId };
    static std::string nameOf(Damage damage)
    {
        switch (damage) {
        case Damage::malformed:
            return "malformed";
        case Damage::wrongShape:
            return "of the wrong shape";
        case Damage::link:
            return "a symbolic link";
        case Damage::anotherAccounts:
            return "another account's";
        case Damage::fifo:
            return "a FIFO";
        case Damage::overTheCap:
            return "over the size cap";
        case Damage::overlongId:
            return "naming an id too long for a folder name";
        }
        return {};
    }

    void TearDown() override
    {
        if (historyReadOnly)
            makeHistoryReadOnly(false);
        HelperProgramTest::TearDown();
    }

    // Puts `damage` in the place of `path`; `content` is what a sound file there would hold, which a
    // link points at, an oversized file ends with, and an overlong id is put into in place of the user's.
    void putInPlace(const fs::path& path, Damage damage, const std::string& content)
    {
        fs::remove(path);
        switch (damage) {
        case Damage::malformed:
            test::writeFile(path, "\x01{\"sessions\": [");
            break;
        case Damage::wrongShape:
            test::writeFile(path, R"({"sessions": {"userId": "someone"}})");
            break;
        case Damage::link:
            test::writeFile(elsewhere.path() / path.filename(), content);
            fs::create_symlink(elsewhere.path() / path.filename(), path);
            break;
        case Damage::anotherAccounts:
            test::writeFile(path, content);
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
            break;
        case Damage::fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Damage::overTheCap:
            test::writeFile(path, std::string(platform::kStoredFileLimit, ' ') + content);
            break;
        case Damage::overlongId: {
            // Past the 255 bytes a folder name can have, whatever of the id's own characters drop out.
            const auto overlong = userId + std::string(256, 'x');
            auto text = content;
            for (auto at = text.find(userId); at != std::string::npos;
                 at = text.find(userId, at + overlong.size()))
                text.replace(at, userId.size(), overlong);
            test::writeFile(path, text);
            break;
        }
        }
    }

    // Root writes past permission bits, so the history is also made immutable for the while (which
    // keeps its mode from changing too).
    void makeHistoryReadOnly(bool readOnly)
    {
        const auto history = fs::path(*User::userFolderFor(userId)) / "sessionHistory.db";
        if (readOnly)
            fs::permissions(history, fs::perms::owner_read);
        const int file = ::open(history.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0) << history;
        int flags = 0;
        int result = ::ioctl(file, FS_IOC_GETFLAGS, &flags);
        if (result == 0) {
            flags = readOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            result = ::ioctl(file, FS_IOC_SETFLAGS, &flags);
        }
        ::close(file);
        ASSERT_EQ(result, 0) << std::strerror(errno);
        if (!readOnly)
            fs::permissions(history, fs::perms::owner_read | fs::perms::owner_write);
        historyReadOnly = readOnly;
    }

    // Runs a two-second session to its end; the helper has recorded or kept it by the notice.
    void runToItsEnd(const BlockSession& session)
    {
        const auto endedBefore = noticesStartingWith("sessionEndedWithDuration:");
        ASSERT_EQ(execute(session), R"({"error": "OK"})");
        ASSERT_TRUE(
            test::eventually([&] { return noticesStartingWith("sessionEndedWithDuration:") > endedBefore; }));
    }
    void removeKeepingFiles()
    {
        for (const auto& entry : fs::directory_iterator(home.baseFolder())) {
            if (entry.path().filename().string().starts_with("unrecordedSessions"))
                fs::remove(entry.path());
        }
    }

    std::size_t noticesStartingWith(std::string_view prefix)
    {
        const auto notices = recorder->notices();
        return static_cast<std::size_t>(
            std::count_if(notices.begin(), notices.end(),
                          [&](const std::string& notice) { return notice.starts_with(prefix); }));
    }
    std::string configText()
    {
        const auto config = home.baseFolder() / "config.json";
        return fs::exists(config) ? test::readFile(config) : std::string{};
    }

    static constexpr uid_t kNobody = 65534;
    test::TempDir elsewhere;
    bool historyReadOnly = false;
};

TEST_F(UnreadableRecordFilesTest, ASessionWhoseRowCannotBeWrittenIsKeptPastAnUnusableKeepingFile)
{
    ASSERT_EQ(::geteuid(), 0u) << "giving a file to another account needs root, as here and in CI";
    const auto kept = home.baseFolder() / "unrecordedSessions.json";
    const auto keptUnderOwnName =
        home.baseFolder() / ("unrecordedSessions." + std::to_string(::geteuid()) + ".json");
    const std::string soundKept = R"({"sessions": []})";
    // The history is there, to be made read-only.
    SessionHistory(userId, false);

    // The last row: neither keeping file can be used or set aside, so the ended session stays in
    // "config.json" for the next start to record.
    const std::vector<std::pair<Damage, bool>> cases{
        {Damage::malformed, false},       {Damage::wrongShape, false}, {Damage::link, false},
        {Damage::anotherAccounts, false}, {Damage::fifo, false},       {Damage::overTheCap, false},
        {Damage::anotherAccounts, true}};
    for (const auto& [damage, bothForeign] : cases) {
        SCOPED_TRACE(nameOf(damage) + (bothForeign ? ", under both names" : ""));
        putInPlace(kept, damage, soundKept);
        if (bothForeign)
            putInPlace(keptUnderOwnName, damage, soundKept);
        makeHistoryReadOnly(true);
        startHelper();
        const auto finished = requestedSession(2s);
        ASSERT_NO_FATAL_FAILURE(runToItsEnd(finished));
        killHelper();
        EXPECT_EQ(historyCount(finished.sessionId), 0u);
        if (damage == Damage::anotherAccounts) {
            EXPECT_EQ(fs::symlink_status(kept).type(), fs::file_type::regular);
            EXPECT_EQ(test::readFile(kept), soundKept) << "left in place as it was";
        } else {
            EXPECT_TRUE(fs::exists(fs::symlink_status(kept.string() + ".unusable"))) << "set aside beside it";
        }
        if (damage == Damage::link) {
            EXPECT_EQ(test::readFile(elsewhere.path() / kept.filename()), soundKept) << "never followed";
        }
        EXPECT_EQ(configText().find(finished.sessionId) != std::string::npos, bothForeign);

        makeHistoryReadOnly(false);
        const auto startedBefore = noticesStartingWith("sessionStarted");
        startHelper();
        ASSERT_TRUE(test::eventually([&] { return historyCount(finished.sessionId) == 1; })) << helperLog();
        EXPECT_TRUE(
            test::eventually([&] { return configText().find(finished.sessionId) == std::string::npos; }));
        EXPECT_EQ(query(), R"({"error": "No block executor"})") << "recorded, not run again";
        EXPECT_EQ(noticesStartingWith("sessionStarted"), startedBefore);
        killHelper();
        removeKeepingFiles();
    }
    EXPECT_EQ(helperLog().find("Try to resume from last session"), std::string::npos);
}

// A sound keeping file that the helper cannot open for a while (here its mode, as a helper run by an
// ordinary account meets it) is left where it is: a session that ends meanwhile goes under the other
// name, or stays in "config.json" when that cannot be opened either, and once the file can be read
// again the next start records what both hold.
TEST_F(UnreadableRecordFilesTest, AKeepingFileThatCannotBeOpenedForAWhileIsLeftInPlaceAndRecordedLater)
{
    ASSERT_EQ(::geteuid(), 0u) << "dropping the overrides of permission bits needs root, as here and in CI";
    const auto kept = home.baseFolder() / "unrecordedSessions.json";
    const auto keptUnderOwnName =
        home.baseFolder() / ("unrecordedSessions." + std::to_string(::geteuid()) + ".json");
    SessionHistory(userId, false);

    for (const bool neitherName : {false, true}) {
        SCOPED_TRACE(neitherName ? "neither name can be opened" : "the usual name cannot be opened");
        makeHistoryReadOnly(true);
        startHelper();
        const auto first = requestedSession(2s);
        ASSERT_NO_FATAL_FAILURE(runToItsEnd(first));
        killHelper();
        ASSERT_TRUE(fs::exists(kept)) << helperLog();
        const auto soundKept = test::readFile(kept);
        ASSERT_NE(soundKept.find(first.sessionId), std::string::npos);
        if (neitherName)
            test::writeFile(keptUnderOwnName, R"({"sessions": []})");
        fs::permissions(kept, fs::perms::none);
        if (neitherName)
            fs::permissions(keptUnderOwnName, fs::perms::none);

        const auto logBefore = helperLog().size();
        startHelperHeldToPermissions();
        const auto second = requestedSession(2s);
        ASSERT_NO_FATAL_FAILURE(runToItsEnd(second));
        killHelper();
        EXPECT_NE(helperLog().find("Left unrecordedSessions.json in place: Permission denied", logBefore),
                  std::string::npos)
            << helperLog();
        EXPECT_EQ(test::readFile(kept), soundKept) << "left in place as it was";
        EXPECT_FALSE(fs::exists(kept.string() + ".unusable"));
        EXPECT_EQ(configText().find(second.sessionId) != std::string::npos, neitherName);
        if (!neitherName) {
            EXPECT_NE(test::readFile(keptUnderOwnName).find(second.sessionId), std::string::npos);
        }

        fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
        if (neitherName)
            fs::permissions(keptUnderOwnName, fs::perms::owner_read | fs::perms::owner_write);
        makeHistoryReadOnly(false);
        startHelper();
        ASSERT_TRUE(test::eventually([&] {
            return historyCount(first.sessionId) == 1 && historyCount(second.sessionId) == 1;
        })) << helperLog();
        EXPECT_TRUE(test::eventually([&] { return !fs::exists(kept); }));
        EXPECT_EQ(query(), R"({"error": "No block executor"})") << "recorded, not run again";
        killHelper();
        removeKeepingFiles();
    }
}

// A session stopped while neither its row, nor a keeping file, nor "config.json" can be written (the base
// folder closed to the helper, as a helper run by an ordinary account meets it, and the history
// read-only). Once they can be, its end is saved, at the latest as the helper exits, and the next start
// records it once, with the end it had, instead of running it again.
TEST_F(UnreadableRecordFilesTest, ASessionStoppedWhileNothingCanBeWrittenIsRecordedWithItsRealEnd)
{
    ASSERT_EQ(::geteuid(), 0u) << "dropping the overrides of permission bits needs root, as here and in CI";
    SessionHistory(userId, false);
    startHelperHeldToPermissions();
    const auto stopped = requestedSession(600s);
    ASSERT_EQ(execute(stopped), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return configText().find(stopped.sessionId) != std::string::npos; }));

    makeHistoryReadOnly(true);
    fs::permissions(home.baseFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto stopAsked = std::chrono::system_clock::now();
    ASSERT_EQ(stop(), R"({"error": "OK"})");
    ASSERT_TRUE(test::eventually([&] { return noticesStartingWith("sessionEndedWithDuration:") == 1; }));
    // The session's end was taken before its notice was sent.
    const auto endNoticed = std::chrono::system_clock::now();
    EXPECT_NE(helperLog().find("Failed to save the end of session " + stopped.sessionId), std::string::npos)
        << helperLog();

    fs::permissions(home.baseFolder(), fs::perms::owner_all);
    makeHistoryReadOnly(false);
    kill(helper, SIGTERM);
    EXPECT_EQ(waitForExit(), 0);
    startHelper();
    ASSERT_TRUE(test::eventually([&] { return historyCount(stopped.sessionId) == 1; })) << helperLog();
    EXPECT_EQ(query(), R"({"error": "No block executor"})") << "recorded, not run again";
    const auto rows = SessionHistory(userId, true).query(std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    // In whole seconds, cut down; the end it had, not the time it was recorded.
    EXPECT_GE(rows[0].actualEndTime, stopAsked - 1s);
    EXPECT_LE(rows[0].actualEndTime, endNoticed);
    EXPECT_EQ(helperLog().find("Try to resume from last session"), std::string::npos);
}

TEST_F(UnreadableRecordFilesTest, ASessionIsRecordedForTheNamedUserOrRefusedWhenNoUserCanBeRead)
{
    const auto currentUser = home.baseFolder() / "currentUser";
    const auto userFile = fs::path(*User::userFolderFor(userId)) / "user.json";
    const std::string soundUser = test::readFile(userFile);
    for (const auto damage :
         {Damage::malformed, Damage::link, Damage::fifo, Damage::overTheCap, Damage::overlongId}) {
        for (const auto& damaged : {currentUser, userFile}) {
            SCOPED_TRACE(damaged.filename().string() + " " + nameOf(damage));
            const bool userNamed = damaged == userFile;
            putInPlace(damaged, damage, userNamed ? soundUser : userId);
            startHelper();
            const auto requested = requestedSession(2s);
            if (userNamed) {
                // Recorded under the id that "currentUser" names.
                EXPECT_EQ(execute(requested), R"({"error": "OK"})");
                EXPECT_TRUE(test::eventually([&] { return historyCount(requested.sessionId) == 1; }))
                    << helperLog();
                EXPECT_TRUE(test::eventually([&] { return query() == R"({"error": "No block executor"})"; }));
            } else {
                EXPECT_EQ(execute(requested), R"({"error": "No signed-in user could be read"})");
                EXPECT_EQ(query(), R"({"error": "No block executor"})");
            }
            killHelper();
            fs::remove(damaged);
            if (userNamed)
                test::writeFile(userFile, soundUser);
            else
                User::writeCurrentUserId(userId);
        }
    }
}

} // namespace
