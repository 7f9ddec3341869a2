#include "app/shell/AppDelegate.h"
#include "app/shell/BtTitlebarViewController.h"
#include "screens/common/PageOperations.h"

#include "ShellTestSupport.h"

#include "helperlink/BrisktideAppRemote.h"
#include "helperlink/LinkConnection.h"
#include "platform/Base64.h"
#include "platform/CommandRunner.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <atomic>

using namespace calmora;
using namespace calmora::test;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// A home page that only counts what the main window asks of it.
class RecordingHomePage : public NSNavigationController, public HomePageOperations {
public:
    std::atomic<int> activeSessionRefreshes{0};
    std::atomic<int> scheduleReplacements{0};
    std::atomic<std::int64_t> endedDuration{-1};

    void refreshActiveSession() override { ++activeSessionRefreshes; }
    void sessionEnded(std::int64_t duration) override { endedDuration = duration; }
    void reloadStatistics() override {}
    void replaceSchedules(std::vector<SessionSchedule>) override { ++scheduleReplacements; }
};

class ViewControllerTest : public ShellTest {
protected:
    void showSignedIn()
    {
        UserDefaults::setValue(UserDefaults::kLaunched, true);
        UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
        signIn("gus");
        showMainWindow();
    }
    QColor rowColor(int row)
    {
        auto* cell = vc().tableView->cellWidget(row, 0);
        return cell->findChild<QLabel*>("tag1")->property("tintColor").value<QColor>();
    }
    QColor rowTextColor(int row)
    {
        auto* cell = vc().tableView->cellWidget(row, 0);
        auto* label = cell->findChild<QLabel*>("tag2");
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText);
    }
    void clickRow(int row)
    {
        auto* table = vc().tableView.data();
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }
    BtTitlebarViewController& titlebar() { return *m_window->titlevc; }
};

struct StartPageCase {
    bool launched;
    bool signedIn;
    bool homeFirstTime;
    const char* page;
    bool sidebar;
};

class StartPageTest : public ViewControllerTest, public ::testing::WithParamInterface<StartPageCase> {};

TEST_P(StartPageTest, ChoosesThePageAndTheLayout)
{
    const auto& example = GetParam();
    if (example.launched)
        UserDefaults::setValue(UserDefaults::kLaunched, false); // only the presence counts
    if (example.homeFirstTime)
        UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    if (example.signedIn)
        signIn("hana");
    showMainWindow();

    EXPECT_EQ(topPageId(vc()), example.page);
    EXPECT_EQ(vc().viewControllers().size(), 1);
    EXPECT_EQ(vc().tableView->isVisible(), example.sidebar);
    EXPECT_EQ(vc().avatarButton->isVisible(), example.sidebar);
    EXPECT_EQ(titlebar().avatarButton->isVisible(), example.sidebar);
    EXPECT_EQ(titlebar().downArrowButton->isVisible(), example.sidebar);
    if (example.sidebar) {
        EXPECT_EQ(vc().selectedRow, 0);
        EXPECT_EQ(rowColor(0), QColor("#0CAF60"));
        EXPECT_EQ(rowColor(1), QColor("#718096"));
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, StartPageTest,
                         ::testing::Values(StartPageCase{false, true, true, "Tutorial", false},
                                           StartPageCase{true, false, true, "Login", false},
                                           StartPageCase{true, true, false, "HomeFirstTime", true},
                                           StartPageCase{true, true, true, "Home", true}),
                         [](const ::testing::TestParamInfo<StartPageCase>& info) {
                             return std::string(info.param.page);
                         });

TEST_F(ViewControllerTest, ShowingTheWindowAgainChoosesAnewWithOneTitleStrip)
{
    showSignedIn();
    vc().pushController("DailyPerformance");
    m_window->hide();
    m_window->show();
    EXPECT_EQ(topPageId(vc()), "Home");
    EXPECT_EQ(vc().viewControllers().size(), 1);
    EXPECT_EQ(m_window->findChildren<BtTitlebarViewController*>().size(), 1);
}

TEST_F(ViewControllerTest, SidebarOpensItsPagesAndColoursTheSelectedRow)
{
    showSignedIn();
    clickRow(1);
    EXPECT_EQ(topPageId(vc()), "Blocklists");
    EXPECT_EQ(vc().selectedRow, 1);
    EXPECT_EQ(rowColor(0), QColor("#718096"));
    EXPECT_EQ(rowColor(1), QColor("#0CAF60"));
    EXPECT_EQ(rowTextColor(1), QColor("#0CAF60"));

    auto* blocklists = vc().topPage();
    clickRow(1);
    EXPECT_EQ(vc().topPage(), blocklists) << "the open row does nothing";

    // A page of its own deselects the sidebar; its rows all go grey and Home opens again.
    clickRow(0);
    vc().pushController("DailyPerformance");
    vc().deselectSidebar();
    EXPECT_EQ(rowColor(0), QColor("#718096"));
    EXPECT_EQ(rowColor(1), QColor("#718096"));
    clickRow(0);
    EXPECT_EQ(topPageId(vc()), "Home");
    EXPECT_EQ(vc().viewControllers().size(), 1);
    EXPECT_EQ(rowColor(0), QColor("#0CAF60"));
}

TEST_F(ViewControllerTest, MessageBoxShowsOnceThenFadesAndBringsBackTheTitleButtons)
{
    showSignedIn();
    vc().messageBoxTimings = {10ms, 300ms, 10ms};
    vc().showMessageBox();
    EXPECT_TRUE(vc().messageBox->isVisible());
    EXPECT_FALSE(titlebar().avatarButton->isVisible());
    EXPECT_TRUE(vc().avatarButton->isVisible()) << "only the title strip's pair makes room";

    // Slid in: the trailing edge rests 16 points inside the page area.
    QTRY_COMPARE(vc().messageBox->pos().x() + vc().messageBox->width(), vc().rightBox->width() - 16);
    const QPoint settled = vc().messageBox->pos();
    vc().showMessageBox(); // ignored while the box shows: no second slide
    QCoreApplication::processEvents();
    EXPECT_EQ(vc().messageBox->pos(), settled);

    QTRY_VERIFY_WITH_TIMEOUT(!vc().messageBox->isVisible(), 5000);
    EXPECT_TRUE(titlebar().avatarButton->isVisible());
    EXPECT_TRUE(titlebar().downArrowButton->isVisible());
}

TEST_F(ViewControllerTest, HelperNoticesReachThePageOnTop)
{
    showSignedIn();
    AppDelegate delegate(fake.services());
    delegate.applicationDidFinishLaunching();
    QTRY_VERIFY(fake.contains("setAppEndpoint:"));
    ASSERT_TRUE(fake.endpoint);
    auto* home = new RecordingHomePage;
    QPointer<RecordingHomePage> watched(home);
    vc().push(std::unique_ptr<NSNavigationController>(home));

    std::vector<std::string> failures;
    std::mutex failuresLock;
    BrisktideAppRemote helperSide(LinkConnection::fromEndpoint(*fake.endpoint),
                                  [&](const std::string& error) {
                                      const std::lock_guard lock(failuresLock);
                                      failures.push_back(error);
                                  });
    helperSide.sessionStarted();
    helperSide.scheduleChanged();
    helperSide.sessionEndedWithDuration(1500);
    QTRY_COMPARE_WITH_TIMEOUT(home->endedDuration.load(), 1500, 10000);
    EXPECT_EQ(home->activeSessionRefreshes, 1);
    EXPECT_EQ(home->scheduleReplacements, 1);

    // With another page on top the same notices change nothing there.
    vc().pushController("Blocklists");
    helperSide.sessionStarted();
    helperSide.sessionEndedWithDuration(60);
    QTest::qWait(200);
    ASSERT_TRUE(watched);
    EXPECT_EQ(home->activeSessionRefreshes, 1);
    EXPECT_EQ(home->endedDuration, 1500);
    const std::lock_guard lock(failuresLock);
    EXPECT_TRUE(failures.empty());
}

TEST_F(ViewControllerTest, LogOutSignsOutTellsTheHelperAndShowsSignIn)
{
    showSignedIn();
    vc().showAccountMenu();
    auto* menu = vc().findChild<QMenu*>("accountMenu");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->objectName(), "ChangeAvatar");
    menu->actions()[1]->trigger();

    EXPECT_EQ(User::current()->userId(), "");
    EXPECT_FALSE(fs::exists(User::currentUserFilePath()));
    EXPECT_EQ(fake.userIdsReloaded, std::vector<std::string>{""});
    EXPECT_EQ(topPageId(vc()), "Login");
    EXPECT_FALSE(vc().tableView->isVisible());
    EXPECT_FALSE(titlebar().avatarButton->isVisible());
}

TEST_F(ViewControllerTest, TitleStripArrowOpensTheAccountMenu)
{
    showSignedIn();
    titlebar().downArrowButton->click();
    EXPECT_TRUE(vc().findChild<QMenu*>("accountMenu"));
}

TEST_F(ViewControllerTest, CachedPictureShowsOnBothAvatarsWithoutADownload)
{
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    signIn("ida");
    Auth0UserInfo info("ida");
    info.picture = platform::base64Encode(png.toStdString());
    info.pictureUrl = "https://example.invalid/ida.png";
    User::current()->setUserInfo(info);
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    showMainWindow();

    for (auto* button : {vc().avatarButton.data(), titlebar().avatarButton.data()}) {
        const QImage shown = button->icon().pixmap(16, 16).toImage();
        EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::red));
        EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0) << "drawn round";
    }
    EXPECT_FALSE(User::current()->userInfo()->pictureUpdated) << "a cached picture needs no download";
}

TEST_F(ViewControllerTest, UploadWithoutTokenSendsNothing)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    showMainWindow();
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    vc().uploadAvatar(image);
    EXPECT_TRUE(fake.contains("print No token, will not upload avatar"));
}

TEST_F(ViewControllerTest, ChoosingChineseSavesTellsTheHelperAndOffersARestart)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    showMainWindow();
    EXPECT_EQ(vc().languageCodeView->text(), "EN");

    vc().showLanguageMenu(vc().languageBox);
    auto* menu = vc().findChild<QMenu*>("languageMenu");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "EN");
    menu->actions()[1]->trigger();

    EXPECT_EQ(UserDefaults::value(UserDefaults::kAppleLanguages).toStringList(),
              QStringList({"zh-Hans", "en-US"}));
    const std::vector<nlohmann::json> chinese = {{{"language", "zh-Hans"}}};
    EXPECT_EQ(fake.configsSet, chinese);
    EXPECT_EQ(vc().languageCodeView->text(), "ZH");
    EXPECT_EQ(vc().languageCountryFlagView->property("imageResource").toString(), "zh-Hans");
    QTRY_VERIFY(sheet());
    EXPECT_EQ(sheet()->text(), "语言已切换为 中文，下次启动应用程序时将生效。");
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    ASSERT_EQ(sheet()->buttons().size(), 2);

    auto* restart = sheet()->buttons()[0];
    for (auto* button : sheet()->buttons()) {
        if (button->text() == "现在重启")
            restart = button;
    }
    restart->click();
    QTRY_COMPARE(fake.relaunches, 1);
}

TEST_F(ViewControllerTest, LaterKeepsRunningAndTheSameLanguageStillAsks)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setPreferredLanguages({"en-GB"});
    showMainWindow();
    EXPECT_EQ(vc().languageCodeView->text(), "EN") << "a regional variant shows English";

    vc().enSelected();
    QTRY_VERIFY(sheet());
    EXPECT_EQ(sheet()->text(), "The language has switched to English, and will be effective on next launch.");
    for (auto* button : sheet()->buttons()) {
        if (button->text() == "Later")
            button->click();
    }
    QTRY_VERIFY(!sheet());
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.relaunches, 0);
    const std::vector<nlohmann::json> english = {{{"language", "en-US"}}};
    EXPECT_EQ(fake.configsSet, english);
    EXPECT_EQ(UserDefaults::preferredLanguages(), QStringList({"en-US", "zh-Hans"}));
}

TEST(RelaunchTest, StartsTheExecutableByItsPathWithoutAShell)
{
    TempDir dir;
    const fs::path folder = dir.path() / "My Apps" / "it's \"here\" $HOME";
    fs::create_directories(folder);
    const fs::path program = folder / "Calmora";
    const fs::path marker = dir.path() / "started";
    writeFile(program, "#!/bin/sh\necho \"$0\" > '" + marker.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);

    const auto arguments = relaunchArguments(program);
    ASSERT_EQ(arguments, std::vector<std::string>{program.string()});
    std::string error;
    ASSERT_TRUE(platform::startDetached(arguments, error)) << error;
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(marker) && !readFile(marker).empty(), 10000);
    EXPECT_EQ(readFile(marker), program.string() + "\n");
}

} // namespace
