// A browser that owns no window on a desktop with a window manager (a headless Chromium here; a
// browser in a sandbox looks the same to the window list) still has its blocked tabs redirected: the
// website blocker finds it among the processes on its own.
#include "BrowserSessionOnDesktop.h"

using namespace calmora;

namespace {

using BrowserWithoutWindowTest = test::BrowserSessionOnDesktopTest;

TEST_F(BrowserWithoutWindowTest, ItsBlockedTabIsRedirectedThoughTheWindowListLeavesItOut)
{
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

    BlockExecutorContainer runner(environmentServing(server));

    const auto session = sessionBlockingTheHost();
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
}

} // namespace
