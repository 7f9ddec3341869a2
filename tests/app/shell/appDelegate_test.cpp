/*
 * Drives an AppDelegate through launch, sign-in by URL, reopening and the debug menu, and checks
 * the outcome in the fake's journal, the user defaults, the files on disk and the widgets. Tests
 * that launch use servicesWithBundle(), which supplies a version and data files; the others pass
 * fake.services() as it is. Launch talks to the helper on a background thread, so tests wait for a
 * journal entry before they judge that exchange. A URL signs someone in only after begin() on the
 * shared WechatSignInWindow, which the fixture's SetUp cancels before each test.
 */
#include "app/shell/AppDelegate.h"

#include "ShellTestSupport.h"

#include "app/style/Palette.h"
#include "app/style/Translations.h"
#include "platform/BackgroundThreads.h"

#include "support/TempDir.h"
#include "support/qt/QtEventually.h"

#include <QAccessible>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace calmora;
using namespace calmora::test;

namespace {

namespace fs = std::filesystem;

// Percent-decoding turns YWxpY2U%3D into YWxpY2U=, the base64 form of alice, and tok%2Ben into
// tok+en. Both values need decoding, so a step left out shows in the result.
constexpr const char* kAliceUrl = "calmora://login/wechat/success?userId=YWxpY2U%3D&accessToken=tok%2Ben";

// An application bundle with a version and the data files the launch installs.
class FakeBundle {
public:
    // The versions are chosen to be compared with installed copies: websites.json has 3 and
    // blocklists.json has 1. The two page files carry no version and can only be compared by
    // content.
    FakeBundle()
    {
        writeFile(path() / "Contents/Info.plist",
                  "<plist><dict><key>CFBundleShortVersionString</key><string>1.2.3</string></dict></plist>");
        resource("websites.json", R"({"version": 3})");
        resource("blocklists.json", R"({"version": 1})");
        resource("blocked.html", "<html>blocked</html>");
        resource("background.png", "png bytes");
    }
    fs::path path() const { return m_dir.path() / "Calmora.app"; }
    void resource(const std::string& name, const std::string& contents)
    {
        writeFile(path() / "Contents/Resources" / name, contents);
    }

private:
    TempDir m_dir;
};

class AppDelegateTest : public ShellTest {
protected:
    // The exchange with the helper runs in the background and reads the fake's replies: it ends first.
    void TearDown() override
    {
        platform::backgroundThreads()->joinAll();
        ShellTest::TearDown();
    }

    // The bundle path is the only difference from fake.services(); journal and replies stay those
    // of the fixture's fake.
    AppServices servicesWithBundle()
    {
        auto services = fake.services();
        services.bundlePath = bundle.path();
        return services;
    }
    fs::path base() const { return BtConfig::appSupportDirectory(); }

    FakeBundle bundle;
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder)
{
    fake.versionReply = R"({"version": "9.9"})";
    fake.configReply = nlohmann::json{{"enableProxy", true}};
    AppDelegate delegate(servicesWithBundle());
    QMainWindow window;
    delegate.installMainMenu(window);
    ASSERT_TRUE(delegate.enableProxyMenu);
    // Unchecked before launch, so the check mark at the end can only come from the config reply.
    ASSERT_FALSE(delegate.enableProxyMenu->isChecked());

    delegate.applicationDidFinishLaunching();
    // setAppEndpoint: is the last step of the exchange, so once it appears the other exchange
    // entries are in the journal too.
    ASSERT_EVENTUALLY(fake.contains("setAppEndpoint:"));

    // The exchange with the helper runs in the background, beside the rest of the launch.
    std::vector<std::string> launch;
    std::vector<std::string> exchange;
    for (const auto& entry : fake.journal()) {
        // The two sequences may interleave differently on each run, so each is compared on its
        // own. The text " version = " catches both the helper and the app version lines.
        const bool background = entry == "queryVersionWith:" || entry == "setAppEndpoint:" ||
                                entry.find(" version = ") != std::string::npos;
        (background ? exchange : launch).push_back(entry);
    }
    const std::vector<std::string> expectedLaunch = {
        "print Started as PRODUCTION", "helperCheck", "updateResourcesFromServer",
        R"(setConfig: {"language":"en-US"})", "queryConfigWith:"};
    const std::vector<std::string> expectedExchange = {"queryVersionWith:", "print helper version = 9.9",
                                                       "print app version = 1.2.3", "setAppEndpoint:"};
    EXPECT_EQ(launch, expectedLaunch);
    EXPECT_EQ(exchange, expectedExchange);
    // Readable here because the fake stores the endpoint before it writes the entry awaited above.
    ASSERT_TRUE(fake.endpoint);
    EXPECT_EQ(fake.endpoint->socketPath, delegate.listenerSocketPath());
    EXPECT_TRUE(fs::path(delegate.listenerSocketPath()).filename() == "com.calmora.Calmora.sock");
    EXPECT_TRUE(fs::exists(delegate.listenerSocketPath())) << "the listener is resumed";
    EXPECT_FALSE(delegate.debugMenu->isVisible());
    // Awaited, so the test does not depend on when the config reply reaches the menu item.
    ASSERT_EVENTUALLY(delegate.enableProxyMenu->isChecked());
}

// Every name assistive technology reads walking down from the application, as a screen reader does.
QStringList accessibleNames()
{
    QStringList names;
    // A std::function, because the lambda has to call itself by reference. The depth limit ends
    // the walk below level 40, counted from 0 at the application, should the tree be very deep or
    // loop back.
    const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 40)
            return;
        names.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(qApp), 0);
    return names;
}

// The debug menu hidden at launch is not announced; shown (when someone needs it), it is there again.
TEST_F(AppDelegateTest, TheHiddenDebugMenuIsNotInTheAccessibleTree)
{
    AppDelegate delegate(servicesWithBundle());
    QMainWindow window;
    window.setWindowTitle("Calmora test window");
    delegate.installMainMenu(window);
    window.show();
    delegate.applicationDidFinishLaunching();
    // processEvents() does not carry out deleteLater() requests made outside a running event loop,
    // so they are flushed by name here. Otherwise a menu bar waiting for deletion would still be
    // found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QStringList names = accessibleNames();
    // Shows that the walk reached the window; with an empty list the checks for hidden names would
    // pass without proving anything.
    ASSERT_TRUE(names.contains("Calmora test window"));
    for (const char* hidden : {"Debug", "Remove User Folder", "Uninstall Helper"})
        EXPECT_FALSE(names.contains(hidden)) << hidden;
    EXPECT_FALSE(window.findChild<QMenuBar*>()) << "an empty menu bar is announced too";

    // The delegate's menu outlives its removal from the window, and showing it is enough to bring
    // a menu bar back.
    delegate.debugMenu->setVisible(true);
    EXPECT_TRUE(accessibleNames().contains("Debug"));
    // This must come before window.menuBar(), which creates an empty bar when there is none and
    // would hide a missing one.
    ASSERT_TRUE(window.findChild<QMenuBar*>());
    // A height above zero means the bar takes up room in the window and is not merely present.
    EXPECT_GT(window.menuBar()->sizeHint().height(), 0);
}

// Until a language is chosen, the helper is told the interface's own at each launch; once chosen, the
// choice told it already.
TEST_F(AppDelegateTest, LaunchTellsTheHelperTheInterfacesLanguageUntilOneIsChosen)
{
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    {
        AppDelegate delegate(servicesWithBundle());
        delegate.applicationDidFinishLaunching();
        // One object with a single key: the interface's Chinese is sent to the helper as zh-Hans.
        const std::vector<nlohmann::json> chinese = {{{"language", "zh-Hans"}}};
        EXPECT_EQ(fake.configsSet, chinese);
    }
    // Both launches share the fixture's fake, so the first launch's entry has to go before the
    // second is judged.
    fake.configsSet.clear();
    // The interface is still Chinese while the chosen list starts with English, yet launch sends
    // neither.
    UserDefaults::setPreferredLanguages({QStringLiteral("en-US"), QStringLiteral("zh-Hans")});
    {
        AppDelegate delegate(servicesWithBundle());
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(fake.configsSet.empty());
    }
    // The translations belong to the whole process. Other tests expect the helper to be told
    // en-US, so English is put back.
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Both replies are valid JSON but unusable: one has no version key, the other has a string where a
// boolean is needed.
TEST_F(AppDelegateTest, UnusableRepliesChangeNothing)
{
    fake.versionReply = R"({"name": "helper"})";
    fake.configReply = nlohmann::json{{"enableProxy", "yes"}};
    AppDelegate delegate(servicesWithBundle());
    QMainWindow window;
    delegate.installMainMenu(window);
    // Checked beforehand, so a reply taken for false would show as a cleared mark.
    delegate.enableProxyMenu->setChecked(true);
    delegate.applicationDidFinishLaunching();

    // The app version is printed after the helper's, so once it is there a missing helper line is
    // final.
    ASSERT_EVENTUALLY(fake.contains("print app version = 1.2.3"));
    for (const auto& line : fake.journal())
        EXPECT_FALSE(line.starts_with("print helper version")) << line;
    // Gives an update queued for the menu item its turn before the mark is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.enableProxyMenu->isChecked());
}

TEST_F(AppDelegateTest, AVersionReplyNestedTooDeepIsUnusable)
{
    // The version itself is well formed; the 300 nested arrays beside it are what make the whole
    // reply unusable. The rest of the exchange goes on regardless.
    fake.versionReply =
        R"({"version": "9.9", "more": )" + std::string(300, '[') + std::string(300, ']') + "}";
    AppDelegate delegate(servicesWithBundle());
    delegate.applicationDidFinishLaunching();

    ASSERT_EVENTUALLY(fake.contains("setAppEndpoint:")); // the exchange's last step
    EXPECT_TRUE(fake.contains("print app version = 1.2.3"));
    for (const auto& line : fake.journal())
        EXPECT_FALSE(line.starts_with("print helper version")) << line;
}

TEST_F(AppDelegateTest, ABundleWithoutAVersionPrintsNoAppVersion)
{
    // Replaces the plist written by FakeBundle with one lacking the version key; it must happen
    // before launch reads it.
    writeFile(bundle.path() / "Contents/Info.plist", "<plist><dict></dict></plist>");
    fake.versionReply = R"({"version": "9.9"})";
    AppDelegate delegate(servicesWithBundle());
    delegate.applicationDidFinishLaunching();

    ASSERT_EVENTUALLY(fake.contains("setAppEndpoint:")); // the exchange's last step
    EXPECT_TRUE(fake.contains("print helper version = 9.9"));
    for (const auto& line : fake.journal())
        EXPECT_FALSE(line.starts_with("print app version")) << line;
}

// Versioned files are compared by number: websites.json is missing, so 3 beats 0 and it is
// installed, while blocklists.json stays because the bundle's 1 is below the installed 2. Pages
// are compared by content.
TEST_F(AppDelegateTest, LaunchInstallsOnlyNewerDataFilesAndChangedPages)
{
    writeFile(base() / "blocklists.json", R"({"version": 2})");
    writeFile(base() / "html/background.png", "png bytes");
    // The installed picture has the same bytes as the bundle's, so only its write time can tell
    // whether it was copied again.
    const auto untouched = fs::last_write_time(base() / "html/background.png");

    AppDelegate delegate(servicesWithBundle());
    delegate.applicationDidFinishLaunching();

    // Read without waiting: the data files are in place when applicationDidFinishLaunching()
    // returns.
    EXPECT_EQ(readFile(base() / "websites.json"), R"({"version": 3})")
        << "a missing copy counts as version 0";
    EXPECT_EQ(readFile(base() / "blocklists.json"), R"({"version": 2})") << "an older bundle copy stays out";
    EXPECT_EQ(readFile(base() / "html/blocked.html"), "<html>blocked</html>");
    EXPECT_EQ(fs::last_write_time(base() / "html/background.png"), untouched);

    // A second launch replaces a page whose content differs, though no version says it is newer.
    bundle.resource("blocked.html", "<html>changed</html>");
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(readFile(base() / "html/blocked.html"), "<html>changed</html>");
}

TEST_F(AppDelegateTest, UrlSignInNeedsASignInThisProcessStarted)
{
    AppDelegate delegate(fake.services());
    // No begin() came before, so the address is printed without its query and nothing else
    // happens, even though it is complete and well formed.
    delegate.handleURLEvent(kAliceUrl);

    EXPECT_TRUE(fake.contains("print URLEvent: calmora://login/wechat/success"));
    EXPECT_EQ(User::current()->userId(), "");
    EXPECT_TRUE(fake.userIdsReloaded.empty());
    // Searching for tok finds the token in both its encoded and its decoded form.
    for (const auto& line : fake.journal())
        EXPECT_EQ(line.find("tok"), std::string::npos) << "no token is printed: " << line;
}

TEST_F(AppDelegateTest, UrlSignInSignsInTellsTheHelperAndShowsHome)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    showMainWindow();
    ASSERT_EQ(topPageId(vc()), "Login");
    // Makes the fake run the refresh completion at once; otherwise it would never be called.
    fake.completeRefresh = true;
    AppDelegate delegate(fake.services());
    WechatSignInWindow::shared()->begin();

    // Differs from kAliceUrl in scheme, in the missing slashes and in the order of the parameters;
    // all three must be accepted.
    delegate.handleURLEvent("brisktide:login/wechat/success?accessToken=tok%2Ben&userId=YWxpY2U%3D");

    const auto user = User::current();
    EXPECT_EQ(user->userId(), "alice");
    ASSERT_TRUE(user->token());
    EXPECT_EQ(user->token()->accessToken(), "tok+en");
    EXPECT_EQ(User::readCurrentUserId(), "alice");
    EXPECT_TRUE(fs::exists(base() / "users/alice/user.json"));
    EXPECT_EQ(fake.userIdsReloaded, std::vector<std::string>{"alice"});
    EXPECT_TRUE(fake.contains("print wechat login: alice"));
    EXPECT_TRUE(fake.contains("refreshUserInfo"));
    EXPECT_EVENTUALLY_EQ(topPageId(vc()), QString("Home"));
    EXPECT_TRUE(vc().tableView->isVisible());

    // The first sign-in left the same line in the journal, so it is emptied before the callback is
    // repeated.
    fake.clear();
    delegate.handleURLEvent(kAliceUrl);
    EXPECT_FALSE(fake.contains("print wechat login: alice")) << "one sign-in takes one callback";
}

// Follows the sidebar's mark when the page changes by other means than a click. Row 0 belongs to
// Home and row 1 to Blocklists; if a row stayed selected after its page had gone, clicking it
// would open nothing.
TEST_F(AppDelegateTest, UrlAndDebugSignInLeaveNoSidebarRowThatSwallowsAClick)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    signIn("gus");
    showMainWindow();
    clickRow(1);
    ASSERT_EQ(topPageId(vc()), "Blocklists");

    // The URL sign-in ends on the home page: its row is the marked one, and the other row opens again.
    fake.completeRefresh = true;
    AppDelegate delegate(fake.services());
    WechatSignInWindow::shared()->begin();
    delegate.handleURLEvent(kAliceUrl);
    ASSERT_EVENTUALLY(topPageId(vc()) == "Home");
    // Green marks the selected row, and the secondary text colour a row that is not selected.
    EXPECT_EQ(rowColor(0), Palette::green());
    EXPECT_EQ(rowColor(1), Palette::secondaryText());
    clickRow(1);
    EXPECT_EQ(topPageId(vc()), "Blocklists");

    // The debug menu's sign-in page belongs to no row: none stays marked, and a click opens its page.
    delegate.loginClicked();
    ASSERT_EQ(topPageId(vc()), "Login");
    EXPECT_EQ(rowColor(1), Palette::secondaryText());
    clickRow(1);
    EXPECT_EQ(topPageId(vc()), "Blocklists");
}

TEST_F(AppDelegateTest, UrlSignInStopsBeforeAnythingChangesForAnIdWithoutFolder)
{
    signIn("bob");
    AppDelegate delegate(fake.services());
    WechatSignInWindow::shared()->begin();
    // The first id has a character outside the base64 alphabet. The second decodes properly, but
    // as a folder name it would lead out of the users folder. One begin() serves both, since a
    // refused callback does not use it up.
    for (const char* url : {"calmora://login/wechat/success?userId=not*base64&accessToken=t",
                            "calmora://login/wechat/success?userId=Li4%3D&accessToken=t"}) { // ".."
        delegate.handleURLEvent(url);
        EXPECT_EQ(User::current()->userId(), "bob") << url;
        EXPECT_EQ(User::readCurrentUserId(), "bob") << url;
    }
    EXPECT_TRUE(fake.userIdsReloaded.empty());
    // consume() takes the waiting sign-in, so this check has to come last.
    EXPECT_TRUE(WechatSignInWindow::shared()->consume(std::nullopt)) << "the waiting sign-in is kept";
}

TEST_F(AppDelegateTest, OtherAddressesAreOnlyPrinted)
{
    AppDelegate delegate(fake.services());
    // With a sign-in waiting, it is the addresses themselves that are turned down, not the lack of
    // a sign-in.
    WechatSignInWindow::shared()->begin();
    // The scheme is matched with its case, so capitals are printed but sign nobody in; the next
    // address fails for want of parameters.
    delegate.handleURLEvent("CALMORA://login/wechat/success?userId=YWxpY2U%3D&accessToken=t");
    delegate.handleURLEvent("calmora://login/wechat/success");
    delegate.handleURLEvent("https://example.com/login/wechat/success?userId=YWxpY2U%3D&accessToken=t");
    delegate.openURLs({QStringLiteral("calmora://a?accessToken=secret"), QStringLiteral("brisktide://b")});

    // The whole journal is compared: the https address left no line, no request reached the
    // helper, and no printed address kept its query.
    const std::vector<std::string> expected = {
        "print URLEvent: CALMORA://login/wechat/success",
        "print URLEvent: calmora://login/wechat/success",
        "print open url: calmora://a",
        "print open url: brisktide://b",
    };
    EXPECT_EQ(fake.journal(), expected);
    EXPECT_EQ(User::current()->userId(), "");
}

// There is no main window here, so only the saving can take effect; the user's folder is created
// along with the file.
TEST_F(AppDelegateTest, ShowHomeAfterSignInWithoutContentOnlySavesTheUser)
{
    AppDelegate delegate(fake.services());
    User::current()->setUserId("carol");
    delegate.showHomeAfterSignIn();
    // Runs work queued for the page change, which must cope with having no content to show.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::exists(base() / "users/carol/user.json"));
}

TEST_F(AppDelegateTest, ReopenBringsBackOnlyAHiddenWindow)
{
    auto& window = showMainWindow();
    AppDelegate delegate(fake.services());
    // The argument tells whether windows are visible; with one on screen there is nothing to do
    // and the answer is false.
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(true));

    window.hide();
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_TRUE(window.isVisible());
}

// Triggering a checkable item flips it first, so each request carries the new state: true, then
// false, ending unchecked.
TEST_F(AppDelegateTest, DebugProxyItemFlipsAndTellsTheHelper)
{
    AppDelegate delegate(fake.services());
    QMainWindow window;
    delegate.installMainMenu(window);
    delegate.enableProxyMenu->trigger();
    delegate.enableProxyMenu->trigger();
    const std::vector<nlohmann::json> expected = {{{"enableProxy", true}}, {{"enableProxy", false}}};
    EXPECT_EQ(fake.configsSet, expected);
    EXPECT_FALSE(delegate.enableProxyMenu->isChecked());
}

TEST_F(AppDelegateTest, DebugActionsReachTheHelperAndTheUsersFiles)
{
    AppDelegate delegate(fake.services());
    fake.stopReply = R"({"error": "OK"})";
    delegate.stopCurrentSessionClicked();
    delegate.showNotificationClicked();
    // The helper's reply is printed word for word, not parsed.
    EXPECT_TRUE(fake.contains(R"(print stopCurrentSession: {"error": "OK"})"));
    EXPECT_TRUE(fake.contains("debugNotification"));

    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    delegate.clearLaunchedFlagClicked();
    delegate.clearHomeFirstTimeFlagClicked();
    // The flags are removed, not set to false, which contains() tells apart.
    EXPECT_FALSE(UserDefaults::contains(UserDefaults::kLaunched));
    EXPECT_FALSE(UserDefaults::contains(UserDefaults::kHomeFirstTime));

    // Nobody signed in: nothing to delete, no request.
    delegate.removeUsersFolder();
    delegate.resetBlocklistsClicked();
    for (const auto& line : fake.journal())
        EXPECT_FALSE(line.starts_with("resetBlocklists")) << line;

    signIn("dana");
    // Stands for the database that a reset has to delete; only its presence matters.
    writeFile(base() / "users/dana/blocklists.db", "db");
    delegate.resetBlocklistsClicked();
    // The local file is gone when the call returns, while the server request is awaited because it
    // may come later.
    EXPECT_FALSE(fs::exists(base() / "users/dana/blocklists.db"));
    ASSERT_EVENTUALLY(fake.contains("resetBlocklists token-of-dana"));
    delegate.removeUsersFolder();
    EXPECT_FALSE(fs::exists(base() / "users/dana"));
    EXPECT_EQ(User::current()->userId(), "dana") << "the user stays signed in";
}

// The 16-character token is cut to its first six letters and dots, abcdef..., and missing values
// leave their line empty after the label.
TEST_F(AppDelegateTest, ShowUserAlertShowsNoWholeToken)
{
    showMainWindow();
    auto user = User::current();
    user->setUserId("erin");
    Auth0UserInfo info("erin");
    info.email = "erin@example.com";
    info.firstName = "Erin";
    user->setUserInfo(info);
    user->setToken(std::make_shared<const Auth0Token>("abcdefghijklmnop"));
    AppDelegate delegate(fake.services());
    delegate.showUserClicked();

    ASSERT_EVENTUALLY(sheet());
    EXPECT_EQ(sheet()->text(), "userId: erin\nemail: erin@example.com\nfirstName: Erin\nlastName: \n"
                               "accessToken: abcdef...\nrefreshToken: \n");
    // The sheet is looked up among the window's children, so the wait lasts until the closed box
    // has been removed from there.
    sheet()->buttons().front()->click();
    ASSERT_EVENTUALLY(!sheet());
}

TEST_F(AppDelegateTest, DebugLoginShowsTheSignInPageAndSignsNobodyOut)
{
    signIn("fay");
    // Together with the signed-in user this makes the window start as for someone who has used the
    // app before.
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    showMainWindow();
    AppDelegate delegate(fake.services());
    delegate.loginClicked();
    EXPECT_EQ(topPageId(vc()), "Login");
    // The sign-in page is alone on the stack: it replaces the earlier pages and is not pushed on
    // top of them.
    EXPECT_EQ(vc().viewControllers().size(), 1);
    EXPECT_EQ(User::current()->userId(), "fay");
}

} // namespace
