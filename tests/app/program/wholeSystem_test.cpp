// The whole system on a desktop of the test's own (Xvfb with openbox), in a temporary home, against the
// stand-in service: the desktop program's own launch runs in this process on the X display and starts
// the real helper itself; the test drives the program through its widgets from the tutorial to the
// session's statistics, checks that the session kept an installed application and a website out of
// reach, that a second device of the account receives what the first one made, and that no token,
// password or client secret reaches a log or a printed line.
#include "ProcessSupervisor.h"

#include "StandinHarness.h"
#include "app/controls/GreenButton.h"
#include "app/controls/Secure2TextFieldCell.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/controls/StyleTextField.h"
#include "app/program/DesktopProgram.h"
#include "app/shell/Sidebar.h"
#include "app/shell/ViewController.h"
#include "block/HeadlessChromium.h"
#include "block/LocalFileServer.h"
#include "helperlink/HelperProxy.h"
#include "helperlink/LinkServiceNames.h"
#include "platform/Clock.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/UserServiceManager.h"
#include "records/Auth0Token.h"
#include "records/BtConfig.h"
#include "records/SessionHistory.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "screens/account/HomeFirstTimeViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/SignupViewController.h"
#include "screens/account/TutorialViewController.h"
#include "screens/blocklists/BlocklistsViewController.h"
#include "screens/blocklists/EditListOutline.h"
#include "screens/blocklists/EditListViewController.h"
#include "screens/home/AddSessionViewController.h"
#include "screens/home/FocusCompleteViewController.h"
#include "screens/home/FocusTimeView.h"
#include "screens/home/FocusTimeViewController.h"
#include "screens/home/HomeViewController.h"
#include "screens/home/ScheduleSessionViewController.h"
#include "screens/home/StreaksView.h"
#include "screens/home/WeekChart.h"
#include "screens/performance/DailyPerformanceViewController.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cmath>
#include <future>
#include <map>

// Xlib last: its macros (None, Bool, Status) would break the Qt headers.
#include "support/XDesktop.h"

extern char** environ;

using namespace calmora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path kBundle = CALMORA_BUNDLE_DIR;
const fs::path kHelperProgram =
    kBundle / "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper";
const fs::path kHelperctl = fs::path(CALMORA_BINARY_DIR) / "tools/helperctl/calmora-helperctl";
const fs::path kTestWindowProgram = CALMORA_TEST_WINDOW_PROGRAM;

const std::string kEmail = "e2e@example.com";
const std::string kPassword = "Wh0le-System-Pass";
const std::string kBlocklistName = "Deep Work E2E";
const std::string kApplicationName = "Focus Test Window";
// The helper acts on every browser of the machine: a host of this run's own keeps it away from the tabs of
// another run of this test meanwhile, and theirs from it.
const std::string kBlockedHost = "e2e-focus-" + std::to_string(::getpid()) + ".localhost";

// Everything the test runs in, made before the application object: a temporary home with its own
// runtime folder (so the helper check reaches no user manager of the real user and takes the direct
// start), a session bus that does not answer, the test's own X display with a window manager, UTC and an
// English locale.
struct Desktop {
    Desktop()
        : noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/calmora-test-bus"),
          platform("QT_QPA_PLATFORM", "xcb"), language("LANG", "en_US.UTF-8"),
          allLocale("LC_ALL", "en_US.UTF-8"), proxySettings("GSETTINGS_BACKEND", "keyfile"), timeZone("UTC")
    {
        const QString config = QString::fromStdString(home.configHome().string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        if (!server.ready())
            return;
        display = XOpenDisplay(nullptr);
        if (display)
            windowManager = test::startWindowManager(display);
    }
    ~Desktop()
    {
        windowManager.reset();
        if (display)
            XCloseDisplay(display);
    }
    bool ready() const { return windowManager != nullptr; }

    test::TempHome home;
    test::ScopedEnv noBus;
    test::ScopedEnv platform;
    test::ScopedEnv language;
    test::ScopedEnv allLocale;
    test::ScopedEnv proxySettings;
    test::ScopedTimeZone timeZone;
    test::XServer server;
    Display* display = nullptr;
    std::unique_ptr<test::Child> windowManager;
};

Desktop* desktop = nullptr;

// Runs the event loop until `condition` holds, for at most test::waitBound(`bound`).
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = 60s)
{
    return QTest::qWaitFor(condition, static_cast<int>(test::waitBound(bound).count()));
}

// A process started with its own environment and its output in a file; killed and reaped when it goes.
class Program {
public:
    Program(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const fs::path& output)
    {
        std::vector<char*> arguments;
        for (const auto& argument : argv)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        std::vector<char*> variables;
        for (const auto& variable : environment)
            variables.push_back(const_cast<char*>(variable.c_str()));
        variables.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&m_pid, arguments[0], &actions, nullptr, arguments.data(), variables.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    // Asks the program to end (SIGTERM) and gives its exit status, or nothing when it did not end in time.
    std::optional<int> terminate()
    {
        ::kill(m_pid, SIGTERM);
        return wait(30s);
    }
    std::optional<int> wait(std::chrono::seconds bound)
    {
        int status = 0;
        const bool ended = waitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, bound);
        if (!ended)
            return std::nullopt;
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// This process's environment with some variables replaced (or, with nothing, removed).
std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('='))))
            environment.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            environment.push_back(name + "=" + *value);
    }
    return environment;
}

// Whether a process runs (a zombie waiting for the supervisor to reap it counts as ended).
bool processRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::string fileText(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error) ? test::readFile(path) : std::string();
}

std::int64_t countRows(const fs::path& database, const std::string& table, const std::string& column,
                       const std::string& value)
{
    std::error_code error;
    if (!fs::exists(database, error))
        return 0;
    try {
        SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
        db.exec("PRAGMA busy_timeout = 5000");
        SQLite::Statement query(db, "SELECT COUNT(*) FROM \"" + table + "\" WHERE \"" + column + "\" = ?");
        query.bind(1, value);
        return query.executeStep() ? query.getColumn(0).getInt64() : 0;
    } catch (const std::exception&) {
        return 0; // not made yet
    }
}

class WholeSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop && desktop->ready()) << "Xvfb and openbox did not start";
        ASSERT_TRUE(fs::exists(kHelperProgram)) << kHelperProgram;
        standin.writeServiceJson(temporaryHome().baseFolder());
        fs::create_directories(pagesFolder.path());
        test::writeFile(pagesFolder.path() / "page.html", "<html><body>distraction</body></html>");
        ASSERT_EQ(pages.start(), std::nullopt);
    }
    void TearDown() override
    {
        program.reset();
        stopFirstHelper();
    }

    const test::TempHome& temporaryHome() const { return desktop->home; }
    ViewController& vc() const { return *program->mainWindow()->vc; }
    template <class Page>
    Page* top() const
    {
        return qobject_cast<Page*>(vc().topPage());
    }

    // The helper that the program started: the direct start leaves its process id in the runtime folder.
    std::optional<pid_t> firstHelperPid() const
    {
        const auto text = fileText(platform::socketPathForService(kHelperServiceName).parent_path() /
                                   "com.calmora.CalmoraHelper.pid");
        if (text.empty())
            return std::nullopt;
        return static_cast<pid_t>(std::stol(text));
    }
    void stopFirstHelper()
    {
        // Closing the program leaves the helper running, as a person's session would: the test ends it.
        if (const auto pid = firstHelperPid(); pid && processRuns(*pid)) {
            ::kill(*pid, SIGTERM);
            if (!test::eventually([&] { return !processRuns(*pid); }, 30s)) {
                ADD_FAILURE() << "the helper did not end on SIGTERM";
                ::kill(*pid, SIGKILL);
            }
        }
    }

    // The helper's answer to the active-session query, or "<no reply>".
    static std::string activeSession()
    {
        auto promise = std::make_shared<std::promise<std::string>>();
        auto settled = std::make_shared<std::once_flag>();
        auto reply = [promise, settled](const std::string& text) {
            std::call_once(*settled, [&] { promise->set_value(text); });
        };
        HelperProxy::sendRequest([&](BrisktideHelperProtocol& h) { h.queryActiveSessionWithReply(reply); });
        auto future = promise->get_future();
        return future.wait_for(5s) == std::future_status::ready ? future.get() : "<no reply>";
    }

    bool stoodInReceived(const std::string& method, const std::string& path, const std::string& part)
    {
        for (const auto& request : standin->requests()) {
            if (request.method == method && request.path == path &&
                request.body.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    std::string blockedAddress() const
    {
        return "http://" + kBlockedHost + ":" + std::to_string(pages.boundPort()) + "/page.html";
    }

    void passTutorialAndSignUp();
    void signOutAndIn();
    std::string createBlocklist();
    // Opens a main page from the sidebar, as a click on its row does from any other page.
    void openFromSidebar(int row) { QTest::mouseClick(vc().sidebar()->rowView(row), Qt::LeftButton); }

    standin::StandinHarness standin;
    test::TempDir pagesFolder;
    LocalFileServer pages{0, pagesFolder.path()};
    std::unique_ptr<DesktopProgram> program;
};

void WholeSystem::passTutorialAndSignUp()
{
    auto* tutorial = top<TutorialViewController>();
    ASSERT_TRUE(tutorial) << vc().topPage()->objectName().toStdString();
    QTest::mouseClick(tutorial->nextButton, Qt::LeftButton);
    QTest::mouseClick(tutorial->nextButton, Qt::LeftButton);
    QTest::mouseClick(tutorial->startButton, Qt::LeftButton);

    auto* signup = top<SignupViewController>();
    ASSERT_TRUE(signup);
    QTest::keyClicks(signup->firstNameField, QStringLiteral("Eve"));
    QTest::keyClicks(signup->lastNameField, QStringLiteral("Ende"));
    QTest::keyClicks(signup->emailField, QString::fromStdString(kEmail));
    signup->passwordField->setFocus();
    QTest::keyClicks(signup->passwordField, QString::fromStdString(kPassword));
    ASSERT_TRUE(signup->signupButton->isEnabled());
    QTest::mouseClick(signup->signupButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<HomeFirstTimeViewController>() || top<HomeViewController>(); }))
        << "no home page after the sign-up";
}

void WholeSystem::signOutAndIn()
{
    QTest::mouseClick(vc().downArrowButton, Qt::LeftButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = vc().findChild<QMenu*>(QStringLiteral("accountMenu"))); }));
    auto* logOut = menu->findChild<QAction*>(QStringLiteral("LogOut"));
    ASSERT_TRUE(logOut);
    logOut->trigger();
    menu->close();
    ASSERT_TRUE(waitFor([&] { return top<LoginViewController>() != nullptr; }));

    auto* login = top<LoginViewController>();
    login->emailField->clear();
    QTest::keyClicks(login->emailField, QString::fromStdString(kEmail));
    login->passwordField->setFocus();
    QTest::keyClicks(login->passwordField, QString::fromStdString(kPassword));
    ASSERT_TRUE(login->loginButton->isEnabled());
    QTest::mouseClick(login->loginButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<HomeFirstTimeViewController>() || top<HomeViewController>(); }))
        << "no home page after the sign-in";
    ASSERT_TRUE(User::current()->token());
}

// A new blocklist with the installed test application and one website; gives its uuid.
std::string WholeSystem::createBlocklist()
{
    openFromSidebar(1);
    auto* list = top<BlocklistsViewController>();
    EXPECT_TRUE(list);
    if (!list)
        return {};
    EXPECT_TRUE(waitFor([&] { return list->theTableView->model()->rowCount() > 0; }));
    QTest::mouseClick(list->addButton, Qt::LeftButton);
    auto* editor = top<EditListViewController>();
    EXPECT_TRUE(editor && waitFor([&] { return editor->isLoaded(); }));
    if (!editor || !editor->isLoaded())
        return {};
    QTest::keyClicks(editor->nameTextField, QString::fromStdString(kBlocklistName));

    // The application, found in whichever category its desktop entry put it.
    bool marked = false;
    for (int c = 0; c < static_cast<int>(editor->categories.size()) && !marked; ++c) {
        const auto& apps = editor->categories[static_cast<std::size_t>(c)]->apps;
        for (int a = 0; a < static_cast<int>(apps.size()); ++a) {
            if (apps[static_cast<std::size_t>(a)]->name != kApplicationName)
                continue;
            QWidget* cell = editor->categoryCell(c);
            editor->outlineView->scrollTo(editor->outlineModel()->categoryIndex(c));
            QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
            const auto index = editor->outlineModel()->applicationIndex(c, a);
            editor->outlineView->scrollTo(index);
            QTest::mouseClick(editor->outlineView->viewport(), Qt::LeftButton, {},
                              editor->outlineView->visualRect(index).center());
            marked = apps[static_cast<std::size_t>(a)]->block;
            break;
        }
    }
    EXPECT_TRUE(marked) << "the installed test application was not offered or not marked";

    QTest::mouseClick(editor->tabBar, Qt::LeftButton, {}, editor->tabBar->tabRect(1).center());
    QTest::keyClicks(editor->addSiteTextField, QString::fromStdString(kBlockedHost));
    QTest::mouseClick(editor->addSiteButton, Qt::LeftButton);
    EXPECT_EQ(editor->blocklist->customWebsites, std::vector<std::string>{kBlockedHost});

    QSignalSpy finished(editor, &EditListViewController::saveFinished);
    QTest::mouseClick(editor->saveButton, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.count() == 1 && finished.at(0).at(0).toBool()) << "the blocklist was not stored";
    return editor->blocklist->uuid;
}

TEST_F(WholeSystem, FromTheTutorialToASessionOnTwoDevicesWithNoSecretInAnyLog)
{
    const auto started = std::chrono::steady_clock::now();

    // An installed application with a window of its own, running before the session starts.
    test::TempDir programs;
    const fs::path application = programs.path() / "focus-test-window";
    fs::copy_file(kTestWindowProgram, application);
    test::writeFile(temporaryHome().dataHome() / "applications/focus-test-window.desktop",
                    "[Desktop Entry]\nType=Application\nName=" + kApplicationName +
                        "\nExec=" + application.string() + "\nCategories=Utility;\n");
    test::Child applicationProcess({application.string()});
    Window applicationWindow = 0;
    ASSERT_TRUE(waitFor([&] {
        applicationWindow = test::clientWindowOf(desktop->display, applicationProcess.pid());
        return applicationWindow && test::isViewable(desktop->display, applicationWindow);
    })) << "the test application showed no window";

    // The program starts, and starts its helper itself: without a user manager, directly.
    DesktopProgram::Options options;
    options.bundlePath = kBundle;
    options.serviceManager = std::make_shared<platform::SystemctlServiceManager>();
    program = std::make_unique<DesktopProgram>(options);
    ASSERT_TRUE(program->launch());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program->mainWindow(), 60000));
    program->mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(program->mainWindow(), 60000));
    ASSERT_TRUE(waitFor([&] { return firstHelperPid().has_value(); }))
        << "the helper was not started directly";
    EXPECT_TRUE(processRuns(*firstHelperPid()));
    ASSERT_TRUE(waitFor([&] { return activeSession() != "<no reply>"; })) << "the helper does not answer";
    EXPECT_TRUE(fs::exists(temporaryHome().baseFolder() / "CalmoraHelper.app/Contents/MacOS/CalmoraHelper"));
    // The user units are in place for a user manager to load later.
    EXPECT_TRUE(fs::exists(temporaryHome().configHome() / "systemd/user/com.calmora.CalmoraHelper.service"));
    EXPECT_TRUE(fs::exists(temporaryHome().configHome() / "systemd/user/com.calmora.CalmoraHelper.socket"));

    ASSERT_NO_FATAL_FAILURE(passTutorialAndSignUp());
    ASSERT_NO_FATAL_FAILURE(signOutAndIn());
    const std::string userId = User::current()->userId();
    const auto token = User::current()->token();
    ASSERT_TRUE(token);

    const std::string blocklistUuid = createBlocklist();
    ASSERT_FALSE(blocklistUuid.empty());

    // The immediate page offers no minute: its longest session is started, and stopped early (long before
    // its end, however slow the machine).
    openFromSidebar(0);
    auto* home = top<HomeViewController>();
    ASSERT_TRUE(home);
    QTest::mouseClick(home->addButton, Qt::LeftButton);
    auto* add = top<AddSessionViewController>();
    ASSERT_TRUE(add);
    ASSERT_TRUE(
        waitFor([&] { return add->modeButton->findText(QString::fromStdString(kBlocklistName)) >= 0; }));
    add->modeButton->setCurrentIndex(add->modeButton->findText(QString::fromStdString(kBlocklistName)));
    const auto longest = std::max_element(add->elapsedTimeMenu.begin(), add->elapsedTimeMenu.end());
    const std::int64_t chosenSeconds = *longest;
    add->elapsedTimeButton->setCurrentIndex(static_cast<int>(longest - add->elapsedTimeMenu.begin()));
    QTest::mouseClick(add->startNowButton, Qt::LeftButton);
    FocusTimeViewController* running = nullptr;
    ASSERT_TRUE(waitFor([&] { return (running = top<FocusTimeViewController>()) != nullptr; }));
    const auto session = running->navigationData().session();
    ASSERT_TRUE(session);
    EXPECT_EQ(running->modeLabel->text(), QString::fromStdString(kBlocklistName));
    ASSERT_TRUE(waitFor([&] { return activeSession().find(session->sessionId) != std::string::npos; }));

    // The application's window goes out of sight.
    EXPECT_TRUE(waitFor([&] { return !test::isViewable(desktop->display, applicationWindow); }))
        << fileText(temporaryHome().baseFolder() / "log/helper.log");

    // A browser started for tab redirects (its own profile, a debugging port) on the blocked website is
    // shown the blocked page.
    {
        test::HeadlessChromium browser(temporaryHome().configHome() / "chromium-focus");
        const auto tab = browser.openTab(blockedAddress());
        EXPECT_TRUE(waitFor([&] { return browser.showsBlockedPage(tab); }))
            << browser.tabUrl(tab) << " " << browser.tabTitle(tab) << "\n"
            << fileText(temporaryHome().baseFolder() / "log/helper.log");
    }

    // Stopped from the program: on the home page, the debug menu's stop; the helper's end notice brings
    // the complete page.
    openFromSidebar(0);
    ASSERT_TRUE(waitFor([&] { return top<HomeViewController>() != nullptr; }));
    QAction* stop = nullptr;
    for (auto* action : program->delegate()->debugMenu->menu()->actions()) {
        if (action->text() == QStringLiteral("Stop Current Session"))
            stop = action;
    }
    ASSERT_TRUE(stop);
    stop->trigger();
    FocusCompleteViewController* complete = nullptr;
    ASSERT_TRUE(waitFor([&] { return (complete = top<FocusCompleteViewController>()) != nullptr; }))
        << "no complete page after the stop\n"
        << fileText(temporaryHome().baseFolder() / "log/helper.log");

    std::optional<SessionHistoryItem> recorded;
    for (const auto& item : SessionHistory(userId, true).query(std::nullopt, std::nullopt)) {
        if (item.sessionId == session->sessionId)
            recorded = item;
    }
    ASSERT_TRUE(recorded) << "the history holds no row of the session";
    EXPECT_EQ(recorded->mode, kBlocklistName);
    EXPECT_GE(recorded->numTimesBlockingApp, 1);
    EXPECT_GE(recorded->numTimesBlockingWebsite, 1);
    const std::int64_t focused =
        SessionHistoryItem::roundedDuration(recorded->actualStartTime, recorded->actualEndTime);
    EXPECT_GT(focused, 0);
    EXPECT_LT(focused, chosenSeconds) << "stopped before its end";
    // The page gives the length to the nearest minute (a headless browser is found by the look at every
    // process, up to half a minute after it started): of the recorded length, not of its rounded seconds.
    const auto minutes = static_cast<std::int64_t>(
        std::floor((platform::secondsBetween(recorded->actualStartTime, recorded->actualEndTime) + 30) / 60));
    EXPECT_EQ(complete->concludeTextView->text(),
              QStringLiteral("You were in the zone for %1 min%2").arg(minutes).arg(minutes == 1 ? "" : "s"));

    // The home page's week total and streak count it, and so does the daily performance page.
    openFromSidebar(0);
    home = top<HomeViewController>();
    ASSERT_TRUE(home);
    QSignalSpy statistics(home, &HomeViewController::statisticsShown);
    ASSERT_TRUE(waitFor([&] { return statistics.count() >= 1; }));
    EXPECT_EQ(totalFocusSeconds(home->focusTimeView->stats), focused);
    ASSERT_TRUE(home->streaksView->currentStreak);
    EXPECT_EQ(home->streaksView->currentStreak->numDays(), 1);
    EXPECT_EQ(home->streaksView->currentStreak->numSessions, 1);
    EXPECT_TRUE(home->streaksView->currentStreakBox->isVisibleTo(home));
    auto* daily = home->findChild<QAbstractButton*>(QStringLiteral("DailyPerformanceButton"));
    ASSERT_TRUE(daily);
    QTest::mouseClick(daily, Qt::LeftButton);
    auto* performance = top<DailyPerformanceViewController>();
    ASSERT_TRUE(performance);
    ASSERT_TRUE(waitFor([&] { return performance->isLoaded(); }));
    EXPECT_EQ(performance->totalSeconds, focused);
    EXPECT_TRUE(performance->hasCurrentStreak);

    // The session reaches the web API.
    EXPECT_TRUE(waitFor([&] { return stoodInReceived("POST", "/sessions", session->sessionId); }));

    // A schedule for later today, made in the schedule editor.
    openFromSidebar(0);
    home = top<HomeViewController>();
    ASSERT_TRUE(home);
    QTest::mouseClick(home->addButton, Qt::LeftButton);
    add = top<AddSessionViewController>();
    ASSERT_TRUE(add);
    QTest::mouseClick(add->scheduleButton, Qt::LeftButton);
    auto* editor = top<ScheduleSessionViewController>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(
        waitFor([&] { return editor->modeButton->findText(QString::fromStdString(kBlocklistName)) >= 0; }));
    editor->modeButton->setCurrentIndex(editor->modeButton->findText(QString::fromStdString(kBlocklistName)));
    const QDateTime later = QDateTime::currentDateTime().addSecs(3 * 3600);
    editor->endTimePicker->setDateTime(later.addSecs(3600));
    editor->startTimePicker->setDateTime(later);
    QTest::mouseClick(editor->createButton, Qt::LeftButton);
    std::string scheduleId;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& request : standin->requests()) {
            if (request.method == "POST" && request.path == "/schedules" &&
                request.body.find(kBlocklistName) != std::string::npos)
                scheduleId = nlohmann::json::parse(request.body).value("scheduleId", std::string());
        }
        return !scheduleId.empty();
    })) << "the schedule did not reach the web API";
    EXPECT_TRUE(waitFor([&] { return stoodInReceived("POST", "/blocklists", blocklistUuid); }));

    // A second device of the same account: its own base folder, signed in from the command line, with its
    // own helper, which downloads the session, the schedule and the blocklist.
    test::TempDir secondHome;
    const fs::path secondData = secondHome.path() / ".local/share";
    const fs::path secondBase = secondData / "Calmora";
    standin.writeServiceJson(secondBase);
    const auto secondEnvironment = environmentWith({
        {"HOME", secondHome.str()},
        {"XDG_DATA_HOME", secondData.string()},
        {"XDG_CONFIG_HOME", (secondHome.path() / ".config").string()},
        {"XDG_RUNTIME_DIR", (secondHome.path() / "run").string()},
        {"DISPLAY", std::nullopt},
    });
    fs::create_directories(secondHome.path() / "run");
    const fs::path secondOutput = secondHome.path() / "printed.txt";
    {
        Program signIn({kHelperctl.string(), "sign-in", kEmail, kPassword}, secondEnvironment, secondOutput);
        EXPECT_EQ(signIn.wait(60s), 0) << fileText(secondOutput);
    }
    Program secondHelper({kHelperProgram.string()}, secondEnvironment, secondOutput);
    // The same user folder name on both devices.
    const auto firstUserFolder = User::userFolderFor(userId);
    ASSERT_TRUE(firstUserFolder);
    const fs::path secondUser = secondBase / "users" / fs::path(*firstUserFolder).filename();
    EXPECT_TRUE(waitFor([&] {
        return countRows(secondUser / "sessionHistory.db", "sessions", "sessionId", session->sessionId) ==
                   1 &&
               countRows(secondUser / "sessionSchedule.db", "schedules", "scheduleId", scheduleId) == 1 &&
               countRows(secondUser / "blocklists.db", "blocklists", "uuid", blocklistUuid) == 1;
    })) << fileText(secondBase / "log/helper.log");
    EXPECT_EQ(secondHelper.terminate(), 0);

    // The program closes; the test ends the helper it left running.
    program.reset();
    stopFirstHelper();

    // No token, password or client secret in any log or printed line of the run.
    std::map<std::string, std::string> secrets = {
        {"the password", kPassword},
        {"the access token", token->accessToken()},
        {"the client secret", standin->options().clientSecret},
    };
    if (token->refreshToken())
        secrets.emplace("the refresh token", *token->refreshToken());
    std::map<std::string, std::string> texts;
    for (const fs::path& folder : {temporaryHome().home(), secondHome.path()}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const auto path = entry.path().string();
            if (entry.is_regular_file() &&
                (path.find("/log/") != std::string::npos || entry.path().extension() == ".log"))
                texts[path] = test::readFile(entry.path());
        }
    }
    texts["printed by the second device"] = fileText(secondOutput);
    // What this process printed, as its supervisor captured it, up to a mark printed now.
    const fs::path captured = std::getenv("CALMORA_CAPTURED_OUTPUT");
    const std::string mark = "wholeSystem: looking for secrets in every log and printed line";
    std::cout << mark << std::endl;
    ASSERT_TRUE(test::eventually([&] { return fileText(captured).find(mark) != std::string::npos; }, 30s));
    texts["printed by this process"] = fileText(captured);
    EXPECT_GE(texts.size(), 4u) << "the helpers' logs were not found";
    for (const auto& [what, secret] : secrets) {
        ASSERT_GE(secret.size(), 8u) << what;
        for (const auto& [where, text] : texts)
            EXPECT_EQ(text.find(secret), std::string::npos) << what << " appears in " << where;
    }
    std::cout << "wholeSystem: took "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
                     .count()
              << " s" << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return test::runSupervised(
        [&] {
            Desktop environment;
            desktop = &environment;
            QApplication::setOrganizationName(QStringLiteral("Calmora"));
            QApplication::setApplicationName(QStringLiteral("Calmora"));
            int result = 1;
            {
                QApplication application(argc, argv);
                result = RUN_ALL_TESTS();
            }
            desktop = nullptr;
            return result;
        },
        // Before the test's own timeout (300 s), so that the supervisor still ends what is left.
        std::chrono::seconds(280));
}
