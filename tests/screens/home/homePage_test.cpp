// The page "Home" against a sample account's stores and a helper on the real socket.
#include "HomeTestSupport.h"

#include "SampleAccount.h"
#include "app/controls/PopupBox.h"
#include "app/controls/ScheduleItemBox.h"
#include "app/style/Translations.h"
#include "platform/LocalCalendar.h"
#include "records/SessionHistory.h"
#include "records/SessionHistoryItem.h"
#include "records/User.h"
#include "screens/home/FocusCompleteViewController.h"
#include "screens/home/FocusTimeView.h"
#include "screens/home/FocusTimeViewController.h"
#include "screens/home/HomeViewController.h"
#include "screens/home/StreaksView.h"
#include "support/qt/QtTestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

using namespace calmora;
using namespace std::chrono;

namespace {

// Wednesday 8 May 2024, 08:00 (the tests run in UTC).
platform::TimePoint wednesdayMorning()
{
    return platform::fromLocalDateTime({2024, 5, 8, 8, 0, 0});
}

// SetUp fills the stores before a page opens, and gives the window a pointer to the manual clock,
// which moves when a test sets it. The clock is declared before the window, so it is still alive
// when the window is destroyed.
class HomePageTest : public test::QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        sample::SampleAccountOptions options;
        options.now = clock.now();
        options.daysOfHistory = 20;
        options.withSchedules = withSchedules;
        // One user per test, so that a session or schedule that one test stores is not found by
        // another.
        options.userId = std::string("home-") + info->name();
        sample::fillSampleAccount(options);
        window.clock = &clock;
        window.show();
    }
    void TearDown() override
    {
        window.popAll();
        QtTest::TearDown();
    }

    HomeViewController& openHome()
    {
        window.pushController(QStringLiteral("Home"));
        return *window.top<HomeViewController>();
    }
    // A home page whose stores and helper answer have all arrived.
    HomeViewController& loadedHome()
    {
        auto& home = openHome();
        // The page is already pushed when the spies attach, so the three signals have to come from
        // a later turn of the event loop; one sent during the push would be missed.
        QSignalSpy statistics(&home, &HomeViewController::statisticsShown);
        QSignalSpy schedules(&home, &HomeViewController::schedulesShown);
        QSignalSpy answered(&home, &HomeViewController::activeSessionAnswered);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a timeout is reported
        // here and the test goes on.
        EXPECT_TRUE(
            test::waitFor([&] { return statistics.count() && schedules.count() && answered.count(); }));
        return home;
    }
    QStringList cellTexts(HomeViewController& home, int row)
    {
        QStringList texts;
        for (const char* tag : {"tag2", "tag3", "tag4"})
            texts.append(home.viewForRow(row)->findChild<QLabel*>(QLatin1String(tag))->text());
        return texts;
    }

    bool withSchedules = true;
    platform::ManualClock clock{wednesdayMorning()};
    test::FakeHelperService helper;
    test::TestMainWindow window;
};

TEST_F(HomePageTest, RowsListTheComingWeeksSchedules)
{
    auto& home = loadedHome();
    // Three fixed rows and six schedules: the weekday series on 8, 9, 10, 13 and 14 May, and the
    // one-off on the 9th. Wednesday 15 May falls outside the seven days.
    ASSERT_EQ(home.numberOfRows(), 9);
    const int heights[] = {69, 260, 84, 74, 74, 74, 74, 74, 74};
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(home.heightOfRow(row), heights[row]) << row;
        EXPECT_EQ(home.viewForRow(row)->height(), heights[row]) << row;
    }
    // By start time: the weekday series from today and the one-off tomorrow afternoon.
    EXPECT_EQ(cellTexts(home, 3), (QStringList{"9:00 - 11:30 am", "Today", "Social Media"}));
    EXPECT_EQ(cellTexts(home, 4), (QStringList{"9:00 - 11:30 am", "Tommorrow", "Social Media"}));
    EXPECT_EQ(cellTexts(home, 5), (QStringList{"2:00 - 3:00 pm", "Tommorrow", "Entertainment"}));
    EXPECT_EQ(cellTexts(home, 6), (QStringList{"9:00 - 11:30 am", "May 10", "Social Media"}));
    EXPECT_EQ(cellTexts(home, 8)[1], "May 14");
}

class EmptyHomePageTest : public HomePageTest {
protected:
    // Runs before SetUp, which reads the flag when it fills the account.
    EmptyHomePageTest() { withSchedules = false; }
};

TEST_F(EmptyHomePageTest, NoSchedulesShowTheEmptyRow)
{
    auto& home = loadedHome();
    ASSERT_EQ(home.numberOfRows(), 4);
    EXPECT_EQ(home.viewForRow(3)->objectName(), "EmptyScheduleCell");
    EXPECT_EQ(home.viewForRow(3)->height(), 136);
}

TEST_F(HomePageTest, StatisticsRowShowsThisWeekAndTheStreaks)
{
    auto& home = loadedHome();
    // The expected values are read from the same stores at the same clock time, so they follow
    // whatever history the sample account holds.
    SessionHistory history(User::current()->userId(), true);
    EXPECT_EQ(home.focusTimeView->stats, history.weeklyStats(clock.now()));
    const auto [current, longest] = history.currentAndLongestStreak(clock.now());
    EXPECT_EQ(home.streaksView->currentStreak, current);
    EXPECT_EQ(home.streaksView->longestStreak, longest);
    ASSERT_TRUE(longest);
    EXPECT_EQ(home.streaksView->longestStreakNumDays->text(), QString::number(longest->numDays()));

    // A session finished today counts once the helper says the history changed.
    const auto before = home.focusTimeView->stats;
    SessionHistoryItem item;
    item.sessionId = "finished-now";
    item.mode = "Work";
    item.startTime = item.actualStartTime = clock.now() - minutes(30);
    item.endTime = item.actualEndTime = clock.now();
    SessionHistory(User::current()->userId(), false).insert(item);
    // The first load is over by now, so the one signal waited for belongs to the reload asked for
    // below.
    QSignalSpy reloaded(&home, &HomeViewController::statisticsShown);
    home.reloadStatistics();
    ASSERT_TRUE(test::waitFor([&] { return reloaded.count() == 1; }));
    // Summing the differences over the whole week finds the added half hour, 1800 seconds,
    // whichever bar stands for today.
    std::int64_t grown = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        grown += home.focusTimeView->stats[i].focusSeconds - before[i].focusSeconds;
    EXPECT_EQ(grown, 1800);
    EXPECT_EQ(home.streaksView->currentStreak->numSessions, current->numSessions + 1);
}

TEST_F(HomePageTest, ScrollerTimerFiresElevenTimes)
{
    auto& home = openHome();
    // The page drops its timer when it is done, so a null pointer marks the end of the calls.
    ASSERT_TRUE(test::waitFor([&] { return !home.timer; }));
    EXPECT_EQ(home.timerCallCount, 11);
}

TEST_F(HomePageTest, ClosedTipsBubbleStaysClosed)
{
    {
        auto& home = loadedHome();
        EXPECT_FALSE(home.addPopupBox->isHidden());
        QTest::mouseClick(home.addPopupBox->findChild<QAbstractButton*>(), Qt::LeftButton);
        EXPECT_TRUE(home.addPopupBox->isHidden());
        // The choice is kept in the settings, which is how the second page, a new object, knows of
        // it.
        EXPECT_EQ(QSettings().value("homeHidePopupBox"), QVariant(true));
        window.popAll();
    }
    auto& home = loadedHome();
    EXPECT_TRUE(home.addPopupBox->isHidden());
    // The active-session button after the session ended does not bring it back.
    home.activeSessionButton->show();
    // The helper has no session to report, so its answer hides the button again; the bubble must
    // not take that as a cue to return.
    home.activeSessionButtonClicked();
    ASSERT_TRUE(test::waitFor([&] { return home.activeSessionButton->isHidden(); }));
    EXPECT_TRUE(home.addPopupBox->isHidden());
}

TEST_F(HomePageTest, RunningSessionShowsTheButtonThatLeadsBackToIt)
{
    BlockSession running;
    running.mode = "Work";
    // The real time lies well past the manual clock's May 2024, so by that clock the session's end
    // is far off and the countdown cannot run out during the test.
    running.startTime = running.actualStartTime = system_clock::now();
    running.endTime = *running.startTime + minutes(25);
    // The reply must be in place before the page opens, because the page asks for it while
    // loading.
    helper.helper->setActiveSessionReply(running.toJsonString());

    auto& home = loadedHome();
    EXPECT_FALSE(home.activeSessionButton->isHidden());
    EXPECT_TRUE(home.addPopupBox->isHidden());

    QTest::mouseClick(home.activeSessionButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"FocusTime"}; }))
        << window.stack().join(',');
    // The session came back through JSON and the helper as a new object, so the ids are compared.
    EXPECT_EQ(window.top<FocusTimeViewController>()->navigationData().session()->sessionId,
              running.sessionId);
    EXPECT_EQ(window.sidebarDeselections, 0) << "the running session belongs to Home: its row stays marked";
}

// The button back to a session in its last second, or just past its end: the running page's first step
// finds the time up while the page is still being pushed, and the complete page ends up alone.
TEST_F(HomePageTest, ASessionAtItsEndLeadsToTheCompletePageAlone)
{
    // With 600 ms left the count of whole seconds is already 0; with -5000 the end is five seconds
    // gone. Both must finish at the first step.
    for (const auto left : {milliseconds(600), milliseconds(-5000)}) {
        SCOPED_TRACE(left.count());
        window.popAll();
        BlockSession running;
        running.mode = "Work";
        // Measured by the manual clock, which stands still here, so the remaining time is the same
        // however long the loading takes.
        running.startTime = running.actualStartTime = clock.now() - minutes(25);
        running.endTime = clock.now() + left;
        helper.helper->setActiveSessionReply(running.toJsonString());

        auto& home = loadedHome();
        QTest::mouseClick(home.activeSessionButton, Qt::LeftButton);
        // The complete page must end up alone: wait for that state itself rather than for a while.
        ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"FocusComplete"}; }))
            << window.stack().join(',');
        auto* complete = window.top<FocusCompleteViewController>();
        ASSERT_TRUE(complete);
        EXPECT_TRUE(complete->isVisible());
    }
}

// The window comes back while the helper runs no session and the history holds no end of the page's: a
// session handed to the helper a moment ago waits for its next pass, so the countdown goes on. Once the
// history holds the end, the next return to the window shows that end.
TEST_F(HomePageTest, RunningPageEndsOnTheRecordedEndWhenTheWindowComesBack)
{
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    // Started ten minutes ago with a length of 25, so 15 minutes are left and the countdown cannot
    // end by itself.
    const auto session = test::sessionStarted(minutes(10), minutes(25), "Work", clock.now());
    window.pushController(QStringLiteral("FocusTime"), NavigationData(session));
    QWidget elsewhere;
    elsewhere.show();
    // Activating another window and waiting for it makes the page's window lose the focus first;
    // without that, the second activation would change nothing. An ASSERT in here leaves the
    // lambda, not the test.
    const auto comeBack = [&] {
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    };

    // The signal proves that the return was handled: the unchanged stack alone would look the same
    // if nothing had happened yet.
    QSignalSpy kept(window.top<FocusTimeViewController>(), &FocusTimeViewController::countdownKept);
    comeBack();
    ASSERT_TRUE(test::waitFor([&] { return kept.count() >= 1; }));
    EXPECT_EQ(window.stack(), QStringList{"FocusTime"});

    // A copy, so the session that the page was given still has no recorded end; the page has to
    // learn of it from the history.
    BlockSession ended = *session;
    ended.actualEndTime = *ended.actualStartTime + minutes(3);
    ASSERT_TRUE(
        SessionHistory(User::current()->userId(), false).insert(*SessionHistoryItem::fromSession(ended)));
    comeBack();
    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList{"FocusComplete"}; }))
        << window.stack().join(',');
    EXPECT_EQ(window.top<FocusCompleteViewController>()->concludeTextView->text(),
              "You were in the zone for 3 mins")
        << "not the ten minutes up to the first return";
}

TEST_F(HomePageTest, FinishedSessionPushesTheCompletePageAboveHome)
{
    auto& home = loadedHome();
    // 95 seconds are 1 minute 35 and round up to 2 minutes.
    home.sessionEnded(95);
    ASSERT_TRUE(test::waitFor([&] {
        return window.stack() == QStringList({"Home", "FocusComplete"});
    })) << window.stack().join(',');
    EXPECT_EQ(window.sidebarDeselections, 0) << "the complete page belongs to Home: its row stays marked";
    EXPECT_EQ(window.top<FocusCompleteViewController>()->concludeTextView->text(),
              "You were in the zone for 2 mins");
}

TEST_F(HomePageTest, ScheduleBoxOpensTheEditorAboveHome)
{
    auto& home = loadedHome();
    auto* box = home.viewForRow(5)->findChild<ScheduleItemBox*>();
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(window.stack(), QStringList({"Home", "ScheduleSession"}));
    EXPECT_EQ(window.topViewController()->navigationData().text(),
              QString::fromStdString(box->schedule->uuid));
    // In contrast to the running and complete pages, the editor takes the mark off the sidebar's
    // row.
    EXPECT_EQ(window.sidebarDeselections, 1);

    // The keyboard reaches the boxes too.
    window.pop();
    auto* first = home.viewForRow(3)->findChild<ScheduleItemBox*>();
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_EQ(window.stack(), QStringList({"Home", "ScheduleSession"}));
    EXPECT_EQ(window.topViewController()->navigationData().text(),
              QString::fromStdString(first->schedule->uuid));
}

TEST_F(HomePageTest, AddButtonOpensTheImmediatePageAboveHome)
{
    auto& home = loadedHome();
    QTest::mouseClick(home.addButton, Qt::LeftButton);
    // Checked without waiting: the push is done by the time the click returns.
    EXPECT_EQ(window.stack(), QStringList({"Home", "AddSession"}));
}

} // namespace
