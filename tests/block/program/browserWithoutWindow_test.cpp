// A browser that owns no window on a desktop with a window manager (a headless Chromium here; a
// browser in a sandbox looks the same to the window list) still has its blocked tabs redirected: the
// website blocker finds it among the processes on its own.
#include "../HeadlessChromium.h"
#include "../QuietRunner.h"
#include "block/BlockEngineServices.h"
#include "block/BlockExecutorContainer.h"
#include "block/LocalFileServer.h"
#include "platform/FakeSystemProxySettings.h"
#include "platform/desktop/X11WindowControl.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "records/User.h"
#include "support/XDesktop.h"

#include <unistd.h>

using namespace calmora;

namespace {

using BrowserWithoutWindowTest = test::XDesktopTest;

TEST_F(BrowserWithoutWindowTest, ItsBlockedTabIsRedirectedThoughTheWindowListLeavesItOut)
{
    Configuration::setShared(nullptr);
    HelperLog::resetForTesting();
    HelperLog::setup("helper");
    Configuration::update([](Configuration& settings) {
        settings.redirectMethod = Configuration::RedirectMethod::localServer;
    });
    User::setCurrent(std::make_shared<User>("auth0|ada"));

    // The window list is not empty: an application the session leaves alone shows a window.
    test::Child app({fakeApp.string(), "60"});
    ASSERT_TRUE(isViewable(openWindowFor(app.pid())));
    // Found from its own command line: nothing is said about its profile folder.
    test::HeadlessChromium browser;

    const auto html = home.baseFolder() / "html";
    std::filesystem::create_directories(html);
    test::writeFile(html / "page.html", "<html><body>page</body></html>");
    test::writeFile(html / "blocked.html", "<html><body>blocked</body></html>");
    auto server = std::make_shared<LocalFileServer>(0, html);
    ASSERT_EQ(server->start(), std::nullopt);
    const auto port = std::to_string(server->boundPort());

    auto environment = test::quietRunnerEnvironment();
    environment.executor.services =
        blockEngineServices(server, std::make_shared<platform::FakeSystemProxySettings>());
    environment.executor.services.windows =
        std::make_shared<platform::X11WindowControl>([](const std::string& line) { HelperLog::log(line); });
    BlockExecutorContainer runner(std::move(environment));

    // Looking at every process, the blocker acts on every browser of the machine: a host of this run's
    // own keeps it away from the tabs of other tests running meanwhile, and theirs from it.
    const auto blockedHost = "blocked-" + std::to_string(::getpid()) + ".localhost";
    auto session = test::focusSession(std::make_shared<Blocklist>("focus", "Focus"));
    session->blocklist->customWebsites = {blockedHost};
    session->exceptionlist = std::make_shared<Blocklist>("exceptionlist", "");
    runner.acceptSession(session);
    runner.runPass(); // starts the session

    const auto tab = browser.openTab("http://news." + blockedHost + ":" + port + "/page.html");
    const auto blockedPage = "http://127.0.0.1:" + port + "/html/blocked.html";
    // One pass a poll, as the helper makes one a second.
    EXPECT_TRUE(test::eventually([&] {
        runner.runPass();
        return browser.tabUrl(tab) == blockedPage;
    })) << test::readFile(*HelperLog::logFilePath());
    EXPECT_TRUE(test::eventually([&] {
        std::int64_t blocks = 0;
        Configuration::update([&](Configuration&) { blocks = session->numTimesBlockWebsite; });
        return blocks >= 1;
    }));

    EXPECT_EQ(runner.stopCurrentSession(), SessionRunnerControl::ExecutorState::running);
    runner.runPass();
    User::setCurrent(nullptr);
    Configuration::setShared(nullptr);
    HelperLog::resetForTesting();
}

} // namespace
