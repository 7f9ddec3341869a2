// The website blocker while no browser runs: its check thread sleeps instead of looking each second.
#include "block/BlockWebsiteExecutor.h"

#include "platform/DevToolsBrowserTabs.h"
#include "records/HelperLog.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

using namespace calmora;
using namespace std::chrono_literals;

namespace {

// A loopback port that nobody listens on (bound for a moment, then let go).
std::uint16_t unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(WebsiteCheckAtRest, WithNoBrowserToReachItsThreadSleepsUntilOneShowsAWindow)
{
    test::TempHome home;
    HelperLog::resetForTesting();
    // A profile folder whose port file a browser left behind when it ended.
    test::TempDir profile;
    std::ofstream(profile.path() / "DevToolsActivePort") << unusedPort() << "\n/devtools/browser/gone\n";
    platform::DevToolsBrowserTabs::Options options;
    options.scanProcesses = false;
    options.tabEvents = false;
    options.profileFolders["Google Chrome"] = {profile.path()};
    auto tabs = std::make_shared<platform::DevToolsBrowserTabs>(options);
    auto blocker = std::make_shared<BlockWebsiteExecutor>(nullptr, nullptr, tabs,
                                                          Configuration::RedirectMethod::file, 0);

    // The left-behind port is tried once and found refused.
    blocker->check(std::vector<std::string>{});
    ASSERT_TRUE(test::eventually([&] { return !blocker->isExecuting(); }));
    std::this_thread::sleep_for(50ms);
    const auto before = test::threadWakeups(0, "blockwebsite");
    for (int tick = 0; tick < 5; ++tick) {
        blocker->check(std::vector<std::string>{});
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(test::threadWakeups(0, "blockwebsite"), before);

    // A browser with a window is checked as ever.
    blocker->check(std::vector<std::string>{"Google Chrome"});
    EXPECT_TRUE(test::eventually([&] { return test::threadWakeups(0, "blockwebsite") > before; }));
    HelperLog::resetForTesting();
}

} // namespace
