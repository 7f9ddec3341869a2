// What the helper reads as it looks for browsers: a browser's port file only when it is a small regular
// file of this user, at once; only the processes of this user; and for a listener it refused, not every
// process again at each check.
#include "platform/DevToolsBrowserTabs.h"

#include "support/BytesRead.h"
#include "support/Eventually.h"
#include "support/HeapUse.h"
#include "support/StandInBrowser.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

using namespace calmora;
using namespace std::chrono_literals;

namespace {

using Kind = test::OddProfileFolder::Kind;

// Reads a profile folder's port on a thread of its own, so that a read without end shows as one.
class PortReading {
public:
    struct Result {
        std::atomic<bool> done = false;
        std::optional<std::uint16_t> port;
        std::chrono::milliseconds took{};
        std::int64_t heapPeak = 0;
        std::uint64_t bytesRead = 0;
    };

    explicit PortReading(const std::filesystem::path& folder)
    {
        std::thread([result = m_result, folder] {
            const auto readBefore = test::bytesRead(test::ReadBy::thisThread);
            test::HeapUse heap;
            const auto start = std::chrono::steady_clock::now();
            const auto port = platform::DevToolsBrowserTabs::activePortInProfile(folder);
            result->took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            result->heapPeak = heap.peak();
            result->bytesRead = test::bytesRead(test::ReadBy::thisThread) - readBefore;
            result->port = port;
            result->done = true;
        }).detach();
    }
    // Its fields other than `done` are set once `done` is.
    const Result& result() const { return *m_result; }

private:
    // Kept by the thread too: one that never ends keeps it.
    std::shared_ptr<Result> m_result = std::make_shared<Result>();
};

// A socket listening on 127.0.0.1 at a port of the system's choice, given in `port`; -1 when none could
// be made.
int listenOnLoopback(std::uint16_t& port)
{
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listening, 4) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listening >= 0)
            ::close(listening);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listening;
}

// A port file that reads without end, waits for good or is far too large gives no port at once, with
// next to nothing read; a browser process naming such a folder is skipped with one line in the log,
// however often the processes are looked at.
TEST(OddPortFile, GivesNoPortAtOnceAndIsReportedOnce)
{
    const std::tuple<Kind, const char*, const char*> cases[] = {
        {Kind::hundredMegabytesWithoutLineEnd, "100 MB without a line end", "it is larger than a port file"},
        {Kind::fifo, "a FIFO", "it is not a regular file"},
        {Kind::linkToDevZero, "a link to /dev/zero", "it is a link"},
    };
    for (const auto& [kind, name, reason] : cases) {
        SCOPED_TRACE(name);
        test::OddProfileFolder profile(kind);
        const PortReading reading(profile.path());
        const auto& result = reading.result();
        if (!test::eventually([&] { return result.done.load(); }, 5s)) {
            ADD_FAILURE() << "the read has not ended";
            continue;
        }
        EXPECT_EQ(result.port, std::nullopt);
        EXPECT_LT(result.bytesRead, 64u * 1024);
        EXPECT_LT(result.heapPeak, 64 * 1024);
        // Well under a millisecond as a rule: the bound leaves a crowded machine room to switch the thread
        // out, and still shows that nothing was waited for.
        EXPECT_LT(result.took, 1s);

        test::StandInBrowser browser(
            {"--remote-debugging-port=0", "--user-data-dir=" + profile.path().string()});
        platform::DevToolsBrowserTabs::Options options;
        options.profileFolders.clear();
        // Every question looks at every process.
        options.rescanInterval = 0ms;
        std::mutex reportsMutex;
        std::vector<std::string> reports;
        options.report = [&](const std::string& line) {
            std::lock_guard lock(reportsMutex);
            if (line.find(profile.path().string()) != std::string::npos)
                reports.push_back(line);
        };
        platform::DevToolsBrowserTabs tabs(options);
        for (int look = 0; look < 3; ++look)
            tabs.reachableBrowsers();
        std::lock_guard lock(reportsMutex);
        EXPECT_EQ(reports, std::vector<std::string>{"Skipped the debugging port file of " +
                                                    profile.portFile().string() + ": " + reason});
    }
}

// A process of another account is no browser of this user, whatever its program is called: neither its
// command line nor what it holds makes an endpoint.
TEST(AnotherUsersBrowser, GivesNoEndpoint)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs to start a process as another user";
    // A listener of this user, which the other account's process alone holds.
    std::uint16_t port = 0;
    const int listening = listenOnLoopback(port);
    ASSERT_GE(listening, 0);
    test::StandInBrowser other({"--remote-debugging-port=" + std::to_string(port)},
                               test::StandInBrowser::User::nobody, listening);
    ::close(listening);
    test::TempDir profile;
    test::writeFile(profile.path() / "DevToolsActivePort", std::to_string(port) + "\n/devtools/browser/x\n");

    struct Case {
        const char* name;
        bool scanProcesses;
        std::vector<std::filesystem::path> profileFolders;
    };
    const Case cases[] = {
        {"its command line", true, {}},
        {"a port file naming its port", false, {profile.path()}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        platform::DevToolsBrowserTabs::Options options;
        options.scanProcesses = testCase.scanProcesses;
        options.profileFolders.clear();
        options.profileFolders["Google Chrome"] = testCase.profileFolders;
        EXPECT_THAT(platform::DevToolsBrowserTabs(options).endpoints("Google Chrome"),
                    ::testing::Not(::testing::Contains(port)));
    }
}

// A listener of this user that no browser process holds is refused, and the checks that follow (one a
// second while a browser shows a window) refuse it again without reading every process and what each
// holds, until the next look at every process is due: only then is it looked at again, and taken once a
// browser process holds it.
TEST(RefusedListener, IsLookedAtAgainOnlyAtTheNextLookAtEveryProcess)
{
    // A listener that this process, no browser, holds, named by a profile folder's port file.
    std::uint16_t port = 0;
    const int listening = listenOnLoopback(port);
    ASSERT_GE(listening, 0);
    test::TempDir profile;
    test::writeFile(profile.path() / "DevToolsActivePort", std::to_string(port) + "\n/devtools/browser/x\n");
    platform::DevToolsBrowserTabs::Options options;
    options.scanProcesses = false;
    options.profileFolders.clear();
    options.profileFolders["Google Chrome"] = {profile.path()};
    options.rescanInterval = 3s;
    platform::DevToolsBrowserTabs tabs(options);

    const auto refused = std::chrono::steady_clock::now();
    EXPECT_THAT(tabs.endpoints("Google Chrome"), ::testing::Not(::testing::Contains(port)));
    // From now on a browser process holds that very listener too: a check that read every process again
    // would take it.
    test::StandInBrowser browser({}, test::StandInBrowser::User::same, listening);
    ::close(listening);
    const auto again = tabs.endpoints("Google Chrome");
    // (A machine too busy to start the stand-in within the interval leaves nothing to tell.)
    if (std::chrono::steady_clock::now() - refused < options.rescanInterval) {
        EXPECT_THAT(again, ::testing::Not(::testing::Contains(port)));
    }
    EXPECT_TRUE(test::eventually([&] {
        const auto found = tabs.endpoints("Google Chrome");
        return std::find(found.begin(), found.end(), port) != found.end();
    }));
}

} // namespace
