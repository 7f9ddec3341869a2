// The main road end to end with the built helper program in the test's temporary home: a session started
// from the immediate page, its countdown, its stop through the helper, the complete page, the history
// row, and the home page's week total after the statistics reload. Then a session that the helper ends
// early while its countdown shows, with and without the helper's end notice reaching the program.
#include "HomeTestSupport.h"

#include "StandinHarness.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/style/Translations.h"
#include "helperlink/BrisktideAppExport.h"
#include "helperlink/BrisktideAppProtocol.h"
#include "helperlink/BrisktideHelperRemote.h"
#include "helperlink/HelperProxy.h"
#include "helperlink/LinkConnection.h"
#include "records/Auth0Token.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "screens/home/AddSessionViewController.h"
#include "screens/home/FocusCompleteViewController.h"
#include "screens/home/FocusTimeView.h"
#include "screens/home/FocusTimeViewController.h"
#include "screens/home/HomeViewController.h"
#include "screens/home/WeekChart.h"
#include "support/qt/QtTestEnvironment.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <future>

extern char** environ;

using namespace calmora;
using namespace std::chrono;

namespace {

const std::filesystem::path kHelperProgram =
    std::filesystem::path(CALMORA_BUNDLE_DIR) /
    "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper";

// The main program's side of the notices: each reaches the page on top on the interface thread, as the
// main window passes them on.
class PageNotices final : public BrisktideAppProtocol {
public:
    explicit PageNotices(test::TestMainWindow* window) : m_window(window) {}
    void sessionStarted() override
    {
        onTopPage<HomePageOperations>([](HomePageOperations& home) { home.refreshActiveSession(); });
    }
    void sessionEndedWithDuration(std::int64_t duration) override
    {
        onTopPage<HomePageOperations>([duration](HomePageOperations& home) { home.sessionEnded(duration); });
        onTopPage<RunningSessionPageOperations>(
            [duration](RunningSessionPageOperations& running) { running.sessionEnded(duration); });
    }
    void sessionHistoryChanged() override {}
    void scheduleChanged() override {}
    void blocklistChanged() override {}

private:
    template <class Operations>
    void onTopPage(std::function<void(Operations&)> work)
    {
        // The window is the context: a notice that arrives after it has gone is dropped.
        QMetaObject::invokeMethod(
            m_window,
            [window = m_window, work] {
                if (auto* page = dynamic_cast<Operations*>(window->topViewController()))
                    work(*page);
            },
            Qt::QueuedConnection);
    }
    test::TestMainWindow* m_window;
};

class SessionFlowTest : public test::QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        const auto base = std::filesystem::path(BtConfig::appSupportDirectory());
        standin.writeServiceJson(base);
        userId = standin->createUser("grace@example.com", "Secret-123");
        auto user = std::make_shared<User>(userId);
        user->setToken(std::make_shared<Auth0Token>(standin->issueTokens(userId).accessToken));
        user->createUserFolder();
        user->saveUser();
        User::writeCurrentUserId(userId);
        User::setCurrent(user);
        test::installBuiltinBlocklists();

        class Delegate final : public LinkListener::Delegate {
        public:
            explicit Delegate(test::TestMainWindow* window) : m_window(window) {}
            bool shouldAcceptNewConnection(LinkListener&, LinkServerConnection& connection) override
            {
                connection.setExportedObject(
                    std::make_shared<BrisktideAppExport>(std::make_shared<PageNotices>(m_window)));
                return true;
            }

        private:
            test::TestMainWindow* m_window;
        };
        app.setDelegate(std::make_shared<Delegate>(&window));
        std::string error;
        ASSERT_TRUE(app.resume(error)) << error;
        startHelper();
        window.show();
    }
    void TearDown() override
    {
        if (helper > 0) {
            kill(helper, SIGKILL);
            waitpid(helper, nullptr, 0);
        }
        app.invalidate();
        window.popAll();
        User::setCurrent(nullptr);
        QtTest::TearDown();
    }

    // A helper that has not been told where the program listens, and does not find it at the program's
    // own socket, sends it no notices.
    void startHelper(bool toldWhereTheProgramListens = true)
    {
        ASSERT_TRUE(std::filesystem::exists(kHelperProgram)) << kHelperProgram;
        char* argv[] = {const_cast<char*>(kHelperProgram.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&helper, kHelperProgram.c_str(), nullptr, nullptr, argv, environ), 0);
        ASSERT_TRUE(test::waitFor([&] { return queryActiveSession() != "<no reply>"; }));
        if (toldWhereTheProgramListens)
            HelperProxy::sendRequest([&](BrisktideHelperProtocol& h) { h.setAppEndpoint(app.endpoint()); });
    }
    // Ends the helper in order (its running session is kept and resumed) and starts it again.
    void restartHelperUntold()
    {
        kill(helper, SIGTERM);
        waitpid(helper, nullptr, 0);
        helper = -1;
        startHelper(false);
    }
    using HelperCall = std::function<void(BrisktideHelperRemote&, BrisktideHelperProtocol::TextReply)>;
    // One request to the helper and its reply text, "<no reply>" when none comes.
    std::string askHelper(const HelperCall& call)
    {
        auto promise = std::make_shared<std::promise<std::string>>();
        auto settled = std::make_shared<std::once_flag>();
        const auto settle = [promise, settled](const std::string& text) {
            std::call_once(*settled, [&] { promise->set_value(text); });
        };
        BrisktideHelperRemote remote(LinkConnection::toService(kHelperServiceName),
                                     [settle](const std::string&) { settle("<no reply>"); });
        call(remote, settle);
        // A helper on a crowded machine may take a while to answer; one that is gone fails the connection
        // at once.
        auto future = promise->get_future();
        return future.wait_for(test::waitBound(30s)) == std::future_status::ready ? future.get()
                                                                                  : "<no reply>";
    }
    std::string queryActiveSession()
    {
        return askHelper([](auto& remote, auto reply) { remote.queryActiveSessionWithReply(reply); });
    }
    bool sessionRuns(const BlockSession& session)
    {
        return queryActiveSession().find(session.sessionId) != std::string::npos;
    }
    // A ten-minute session that started `ago`, handed to the helper, and its running page alone on the
    // stack, as the home page's way back to a running session shows it. Ten minutes: the helper never ends
    // it by itself before the test stops it, however slow the machine.
    BlockSessionPtr runningPageOfSessionStarted(seconds ago)
    {
        const auto session = test::sessionStarted(ago, 10min, "Social Media");
        const std::string json = session->toJsonString();
        EXPECT_EQ(
            askHelper([&](auto& remote, auto reply) { remote.executeSessionWithSessionJson(json, reply); }),
            R"({"error": "OK"})");
        EXPECT_TRUE(test::waitFor([&] { return sessionRuns(*session); }));
        window.popAll();
        window.pushController(QStringLiteral("FocusTime"), NavigationData(session));
        return session;
    }
    void stopThroughHelper()
    {
        askHelper([](auto& remote, auto reply) { remote.stopCurrentSessionWithReply(reply); });
    }
    std::optional<SessionHistoryItem> recorded(const BlockSession& session)
    {
        for (const auto& item : SessionHistory(userId, true).query(std::nullopt, std::nullopt))
            if (item.sessionId == session.sessionId)
                return item;
        return std::nullopt;
    }
    // What the complete page says after the recorded session: its length to the nearest minute (not the
    // nearest minute of its rounded seconds, which 89.6 seconds would take to two).
    QString concludedAfter(const BlockSession& session)
    {
        const auto item = recorded(session);
        EXPECT_TRUE(item) << "the history holds no row of the session";
        if (!item)
            return {};
        const double seconds = platform::secondsBetween(item->actualStartTime, item->actualEndTime);
        EXPECT_LT(seconds, session.duration()) << "stopped before its planned end";
        const auto minutes = static_cast<std::int64_t>(std::floor((seconds + 30) / 60));
        return QStringLiteral("You were in the zone for %1 min%2").arg(minutes).arg(minutes == 1 ? "" : "s");
    }
    static std::int64_t weekTotal(HomeViewController& home)
    {
        return totalFocusSeconds(home.focusTimeView->stats);
    }
    // The countdown shows what was left at its last tick: at most what was left at `shownFrom` (before the
    // page came), at least what is left now.
    static void expectCountdownSince(const QLabel& countdown, const BlockSession& session,
                                     system_clock::time_point shownFrom)
    {
        const QString text = countdown.text();
        const auto left = [&](system_clock::time_point at) {
            return duration_cast<seconds>(*session.endTime - at).count();
        };
        const auto most = left(shownFrom);
        const auto least = left(system_clock::now());
        const QStringList parts = text.split(u':');
        ASSERT_EQ(parts.size(), 2) << text;
        ASSERT_EQ(parts[1].size(), 2) << text;
        const auto shown = parts[0].toLongLong() * 60 + parts[1].toLongLong();
        EXPECT_GE(shown, least) << text;
        EXPECT_LE(shown, most) << text;
    }

    // No desktop: notices and window hiding have nothing to reach.
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    standin::StandinHarness standin;
    std::string userId;
    test::TestMainWindow window;
    // Not at the program's own socket, where a helper that starts looks for a running program: a helper
    // started again here misses its end notices, as one does whose notices to the program were given up.
    LinkListener app{std::string(kAppServiceName) + ".flow", [](const std::string&) {
                     }};
    pid_t helper = -1;
};

TEST_F(SessionFlowTest, StartCountDownStopCompleteAndCount)
{
    window.pushController(QStringLiteral("Home"));
    auto* home = window.top<HomeViewController>();
    QSignalSpy statistics(home, &HomeViewController::statisticsShown);
    ASSERT_TRUE(test::waitFor([&] { return statistics.count() == 1; }));
    const std::int64_t totalBefore = weekTotal(*home);

    window.pushController(QStringLiteral("AddSession"));
    auto* add = window.top<AddSessionViewController>();
    QSignalSpy loaded(add, &AddSessionViewController::blocklistsLoaded);
    ASSERT_TRUE(test::waitFor([&] { return loaded.count() == 1; }));
    // Ten minutes: the helper never ends it by itself before the test stops it, however slow the machine.
    const auto tenMinutes = std::ranges::find(add->elapsedTimeMenu, 600);
    ASSERT_NE(tenMinutes, add->elapsedTimeMenu.end());
    add->elapsedTimeButton->setCurrentIndex(static_cast<int>(tenMinutes - add->elapsedTimeMenu.begin()));
    const auto started = system_clock::now();
    add->startSession();

    ASSERT_TRUE(test::waitFor([&] {
        return window.stack() == QStringList({"Home", "FocusTime"});
    })) << window.stack().join(',');
    auto* running = window.top<FocusTimeViewController>();
    const auto session = running->navigationData().session();
    EXPECT_EQ(running->modeLabel->text(), QString::fromStdString(*session->mode));
    ASSERT_NO_FATAL_FAILURE(expectCountdownSince(*running->countDownLabel, *session, started));
    const QString first = running->countDownLabel->text();
    ASSERT_TRUE(test::waitFor([&] { return running->countDownLabel->text() < first; }));
    ASSERT_TRUE(
        test::waitFor([&] { return queryActiveSession().find(session->sessionId) != std::string::npos; }));

    // Stopped through the helper: the stop's reply brings the home page back and the helper's end notice
    // the complete page above it; or, when the notice comes first, the complete page alone.
    running->stopSession();
    ASSERT_TRUE(test::waitFor([&] { return window.top<FocusCompleteViewController>() != nullptr; }))
        << window.stack().join(',');
    EXPECT_TRUE(window.stack() == QStringList({"Home", "FocusComplete"}) ||
                window.stack() == QStringList{"FocusComplete"})
        << window.stack().join(',');
    auto* complete = window.top<FocusCompleteViewController>();
    EXPECT_EQ(complete->concludeTextView->text(), concludedAfter(*session));

    const auto row = recorded(*session);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->mode, *session->mode);
    const std::int64_t focused =
        SessionHistoryItem::roundedDuration(row->actualStartTime, row->actualEndTime);
    EXPECT_GT(focused, 0);

    window.pop();
    if (window.stack().isEmpty())
        window.pushController(QStringLiteral("Home"));
    home = window.top<HomeViewController>();
    ASSERT_TRUE(home);
    QSignalSpy reloaded(home, &HomeViewController::statisticsShown);
    home->reloadStatistics();
    ASSERT_TRUE(test::waitFor([&] { return reloaded.count() == 1; }));
    EXPECT_EQ(weekTotal(*home), totalBefore + focused);
}

// Stopped through the helper (as `calmora-helperctl stop` does) 65 seconds into ten minutes, while its
// countdown shows: the helper's end notice ends the countdown there, and the complete page alone says how
// long the session really lasted.
TEST_F(SessionFlowTest, HelpersEndNoticeEndsTheCountdownWithTheTrueDuration)
{
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto session = runningPageOfSessionStarted(65s);
    QPointer<FocusTimeViewController> running = window.top<FocusTimeViewController>();
    ASSERT_TRUE(running);
    ASSERT_NO_FATAL_FAILURE(
        expectCountdownSince(*running->countDownLabel, *session, *session->startTime + 65s));

    stopThroughHelper();
    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"FocusComplete"}; }))
        << window.stack().join(',');
    auto* complete = window.top<FocusCompleteViewController>();
    EXPECT_EQ(complete->concludeTextView->text(), concludedAfter(*session));
    // The countdown went with its page: no later step can bring back the planned end.
    EXPECT_TRUE(test::waitFor([&] { return running.isNull(); }));
    EXPECT_EQ(window.top<FocusCompleteViewController>(), complete);
}

// The same early stop when no notice comes (the helper was started again and could not reach the
// program, so it knows no program to tell): the countdown goes on until the page asks the helper, at its
// own end or when its window is active again, and then shows what the history recorded, not the planned end.
TEST_F(SessionFlowTest, MissedEndNoticeIsMadeUpForByAskingTheHelper)
{
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::ManualClock pageClock(system_clock::now());
    window.clock = &pageClock;
    QWidget elsewhere;
    elsewhere.show();

    struct Case {
        const char* name;
        std::function<void(const BlockSession&)> lookAgain;
    };
    const std::vector<Case> cases{
        {"the countdown runs out",
         [&](const BlockSession& session) {
             pageClock.set(*session.endTime + 1s);
         }},
        {"the window is active again",
         [&](const BlockSession&) {
             elsewhere.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
             window.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        pageClock.set(system_clock::now());
        const auto session = runningPageOfSessionStarted(65s);
        ASSERT_NO_FATAL_FAILURE(restartHelperUntold());
        ASSERT_TRUE(test::waitFor([&] { return sessionRuns(*session); })) << "resumed after the restart";

        stopThroughHelper();
        ASSERT_TRUE(test::waitFor([&] { return recorded(*session).has_value(); }));
        ASSERT_TRUE(test::waitFor([&] { return !sessionRuns(*session); }));
        auto* running = window.top<FocusTimeViewController>();
        ASSERT_TRUE(running) << "no notice came: the countdown still shows";
        EXPECT_NE(running->timer, nullptr);

        testCase.lookAgain(*session);
        ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"FocusComplete"}; }))
            << window.stack().join(',');
        EXPECT_EQ(window.top<FocusCompleteViewController>()->concludeTextView->text(),
                  concludedAfter(*session));
    }
}

} // namespace
