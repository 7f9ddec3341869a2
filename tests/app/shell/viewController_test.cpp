#include "app/controls/GreenButton.h"
#include "app/controls/ScheduleItemBox.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/shell/Account.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AvatarPopover.h"
#include "app/shell/TopBar.h"
#include "app/shell/TransientMessageBox.h"
#include "app/shell/WrappedText.h"
#include "app/style/Palette.h"
#include "app/style/Translations.h"
#include "screens/account/HomeFirstTimeViewController.h"
#include "screens/blocklists/BlocklistsViewController.h"
#include "screens/blocklists/EditListViewController.h"
#include "screens/common/PageDialogs.h"
#include "screens/common/PageOperations.h"
#include "screens/home/AddSessionViewController.h"
#include "screens/home/FocusCompleteViewController.h"
#include "screens/home/FocusTimeViewController.h"
#include "screens/home/HomeViewController.h"
#include "screens/home/ScheduleSessionViewController.h"
#include "screens/home/StreaksView.h"
#include "screens/performance/DailyPerformanceViewController.h"

#include "ShellTestSupport.h"
#include "screens/home/HomeTestSupport.h"

#include "StandinHarness.h"
#include "helperlink/BrisktideAppRemote.h"
#include "helperlink/LinkConnection.h"
#include "platform/Base64.h"
#include "platform/CommandRunner.h"
#include "records/BlockSession.h"
#include "records/SessionHistory.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "support/TempDir.h"
#include "support/qt/QtEventually.h"

#include <QAccessible>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>

using namespace calmora;
using namespace calmora::test;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// An avatar picture: a red square as PNG bytes.
std::string redPng()
{
    // Eight pixels square is enough, as the tests look only at the middle and a corner of the
    // drawn button.
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to take the format from, so the format is named.
    red.save(&buffer, "PNG");
    return png.toStdString();
}

// A home page that only counts what the main window asks of it.
class RecordingHomePage : public NSNavigationController, public HomePageOperations {
public:
    std::atomic<int> activeSessionRefreshes{0};
    std::atomic<int> scheduleReplacements{0};
    // Minus one means that no end has been told yet; zero could be mistaken for a duration.
    std::atomic<std::int64_t> endedDuration{-1};

    void refreshActiveSession() override { ++activeSessionRefreshes; }
    void sessionEnded(std::int64_t duration) override { endedDuration = duration; }
    void reloadStatistics() override {}
    void replaceSchedules(std::vector<SessionSchedule> schedules) override
    {
        ++scheduleReplacements;
        replaced = std::move(schedules);
    }
    std::vector<SessionSchedule> replaced; // interface thread only
};

// A blocklists page that only counts the reloads the main window asks of it.
class RecordingBlocklistsPage : public NSNavigationController, public BlocklistsPageOperations {
public:
    void reloadBlocklists() override { ++reloads; }
    int reloads = 0; // interface thread only
};

class ViewControllerTest : public ShellTest {
protected:
    // Leads to Home: both defaults are present and someone is signed in, the last case of the
    // StartPageTest matrix. The window comes last because showing it chooses the page.
    void showSignedIn()
    {
        UserDefaults::setValue(UserDefaults::kLaunched, true);
        UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
        signIn("gus");
        showMainWindow();
    }
    QColor rowTextColor(int row)
    {
        // The row's text is the view with tag 2. It is polished before its palette is read,
        // because a style may not have been applied to a widget yet and the palette would then
        // still hold the default colour.
        QLabel* label = vc().sidebar()->rowView(row)->viewWithTag(2);
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText);
    }
    TransientMessageBox& messageBox() { return *vc().messageBox; }
};

// What is stored before the start, then the page expected from it and whether the sidebar and
// account buttons show with it.
struct StartPageCase {
    bool launched;
    bool signedIn;
    bool homeFirstTime;
    const char* page;
    bool sidebar;
};

// The parameter interface is mixed in beside the fixture, as TestWithParam would bring a second
// Test base class.
class StartPageTest : public ViewControllerTest, public ::testing::WithParamInterface<StartPageCase> {};

TEST_P(StartPageTest, ChoosesThePageAndTheLayout)
{
    const auto& example = GetParam();
    if (example.launched)
        UserDefaults::setValue(UserDefaults::kLaunched, false); // only the presence counts
    // Left unset in the other case, so that the default is absent rather than false.
    if (example.homeFirstTime)
        UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    if (example.signedIn)
        signIn("hana");
    showMainWindow();

    EXPECT_EQ(topPageId(vc()), example.page);
    // The start page is the bottom of the stack, with nothing beneath it to go back to.
    EXPECT_EQ(vc().viewControllers().size(), 1);
    EXPECT_EQ(vc().tableView->isVisible(), example.sidebar);
    EXPECT_EQ(vc().avatarButton->isVisible(), example.sidebar);
    EXPECT_EQ(vc().downArrowButton->isVisible(), example.sidebar);
    // The row colours and the selection are looked at only where the layout has a sidebar to show
    // them.
    if (example.sidebar) {
        EXPECT_EQ(vc().selectedRow, 0);
        EXPECT_EQ(rowColor(0), Palette::green());
        EXPECT_EQ(rowColor(1), Palette::secondaryText());
    }
}

// The checks have an order. Without the launched default the tutorial comes first even for a
// signed-in user; after it, a missing user leads to sign-in; only then does the first-run default
// choose between the two home pages.
INSTANTIATE_TEST_SUITE_P(Matrix, StartPageTest,
                         ::testing::Values(StartPageCase{false, true, true, "Tutorial", false},
                                           StartPageCase{true, false, true, "Login", false},
                                           StartPageCase{true, true, false, "HomeFirstTime", true},
                                           StartPageCase{true, true, true, "Home", true}),
                         [](const ::testing::TestParamInfo<StartPageCase>& info) {
                             // The page is the test's name, which works only while each page
                             // stands in a single row, since test names must be unique.
                             return std::string(info.param.page);
                         });

TEST_F(ViewControllerTest, ShowingTheWindowAgainChoosesAnewWithOnePairOfAccountButtons)
{
    showSignedIn();
    // Puts a second page on the stack, which showing the window again has to drop.
    vc().pushController("DailyPerformance");
    m_window->hide();
    m_window->show();
    EXPECT_EQ(topPageId(vc()), "Home");
    EXPECT_EQ(vc().viewControllers().size(), 1);
    // One avatar and one arrow in the whole window, in the content's top bar.
    EXPECT_EQ(m_window->findChildren<QPushButton*>("AvatarButton").size(), 1);
    // The search covers the whole window, so a pair left over from the first showing would be
    // counted too.
    EXPECT_EQ(m_window->findChildren<QToolButton*>("DownArrowButton").size(), 1);
    EXPECT_TRUE(vc().topBar()->isAncestorOf(vc().avatarButton));
}

TEST_F(ViewControllerTest, SidebarOpensItsPagesAndColoursTheSelectedRow)
{
    showSignedIn();
    clickRow(1);
    EXPECT_EQ(topPageId(vc()), "Blocklists");
    EXPECT_EQ(vc().selectedRow, 1);
    EXPECT_EQ(rowColor(0), Palette::secondaryText());
    EXPECT_EQ(rowColor(1), Palette::green());
    EXPECT_EQ(rowTextColor(1), Palette::green());

    // The page object is remembered, not its id: a page built anew would have the same id.
    auto* blocklists = vc().topPage();
    clickRow(1);
    EXPECT_EQ(vc().topPage(), blocklists) << "the open row does nothing";

    // A page of its own deselects the sidebar; its rows all go grey and Home opens again.
    clickRow(0);
    vc().pushController("DailyPerformance");
    // Opening the page and clearing the mark are separate calls; the loop below shows
    // pushController leaving the row as it was.
    vc().deselectSidebar();
    EXPECT_EQ(rowColor(0), Palette::secondaryText());
    EXPECT_EQ(rowColor(1), Palette::secondaryText());
    // With no row selected, a click on Home counts as a change and opens it, unlike the click on
    // the open row above.
    clickRow(0);
    EXPECT_EQ(topPageId(vc()), "Home");
    EXPECT_EQ(vc().viewControllers().size(), 1);
    EXPECT_EQ(rowColor(0), Palette::green());

    // Pages opened above Home that leave its row marked (the start page, the schedule editor, the
    // complete page after a countdown): a click on the marked row leads back to Home alone.
    for (const char* above : {"AddSession", "ScheduleSession", "FocusComplete"}) {
        SCOPED_TRACE(above);
        vc().pushController(QString::fromLatin1(above));
        // Checked before the click, since the case is about a click on a row that is already
        // marked.
        ASSERT_EQ(vc().selectedRow, 0);
        clickRow(0);
        EXPECT_EQ(topPageId(vc()), "Home");
        EXPECT_EQ(vc().viewControllers().size(), 1);
        EXPECT_EQ(rowColor(0), Palette::green());
    }
}

// The row of the page shown is marked, and a click on it (mouse, or focus and Space) shows its own page
// from any page that is not it: here the complete page alone on the stack, where a session started from
// Home ends up.
class MarkedHomeRowTest : public ViewControllerTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter chooses the way in: true focuses the row and presses Space, false clicks it
    // with the mouse.
    void clickHomeRow()
    {
        SidebarRow* home = vc().sidebar()->rowView(0);
        if (GetParam()) {
            home->setFocus();
            QTest::keyClick(home, Qt::Key_Space);
        } else {
            QTest::mouseClick(home, Qt::LeftButton);
        }
    }
    // Asks the window, the sidebar and the row colours separately, because each keeps its own
    // answer and one could fall behind the others.
    void expectHomeRowMarked()
    {
        EXPECT_EQ(vc().selectedRow, 0);
        EXPECT_EQ(vc().sidebar()->checkedRow(), 0);
        EXPECT_EQ(rowColor(0), Palette::green());
        EXPECT_EQ(rowColor(1), Palette::secondaryText());
    }
    // The running page is shown until its session's end, then the complete page alone. The session ends
    // on the page's clock once the page shows, however long the way to it took.
    void waitForTheEndOnTheRunningPage()
    {
        // These assertions end only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_EVENTUALLY(topPageId(vc()) == "FocusTime");
        expectHomeRowMarked();
        auto* running = qobject_cast<FocusTimeViewController*>(vc().topPage());
        ASSERT_TRUE(running);
        const auto session = running->navigationData().session();
        ASSERT_TRUE(session && session->endTime);
        // One second past the end, so a session of two minutes finishes at the page's next look at
        // its clock instead of after two minutes. The time is set before the page gets the clock,
        // so the page cannot read the clock's initial time.
        afterTheEnd.set(*session->endTime + 1s);
        running->clock = &afterTheEnd;
        // Being on top is not enough: the running page must also be gone from beneath the complete
        // page.
        ASSERT_EVENTUALLY(topPageId(vc()) == "FocusComplete" && vc().viewControllers().size() == 1);
        expectHomeRowMarked();
    }
    HomeViewController& shownHome()
    {
        // A function that returns a reference cannot use ASSERT, so a wrong page is recorded with
        // EXPECT and named by its id.
        auto* home = qobject_cast<HomeViewController*>(vc().topPage());
        EXPECT_TRUE(home && vc().viewControllers().size() == 1) << topPageId(vc());
        return *home;
    }

    // As a member it is there before a test body shows the window, so the pages opened there find
    // a helper to ask.
    test::FakeHelperService helper;
    platform::ManualClock afterTheEnd;
};

// Goes the whole way by clicks: the add button on Home, the shortest session, the running page,
// the complete page, then back by the marked row.
TEST_P(MarkedHomeRowTest, LeadsHomeFromTheEndOfASessionStartedThere)
{
    test::installBuiltinBlocklists();
    showSignedIn();
    QTest::mouseClick(shownHome().addButton, Qt::LeftButton);
    auto* add = qobject_cast<AddSessionViewController*>(vc().topPage());
    ASSERT_TRUE(add);
    // The choices arrive after the page opens; starting before then would leave the session
    // without a mode.
    ASSERT_EVENTUALLY(add->modeButton->count() > 0);
    add->elapsedTimeButton->setCurrentIndex(0); // two minutes
    QTest::mouseClick(add->startNowButton, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(waitForTheEndOnTheRunningPage());

    clickHomeRow();
    EXPECT_EQ(topPageId(vc()), "Home");
    EXPECT_EQ(vc().viewControllers().size(), 1);
    expectHomeRowMarked();
}

// Enters the running page from a session that the helper already reports, rather than by starting
// one, and expects the same marks until its end.
TEST_P(MarkedHomeRowTest, StaysMarkedBackOnTheRunningSessionAndAtItsEnd)
{
    BlockSession running;
    running.mode = "Social Media";
    running.startTime = running.actualStartTime = std::chrono::system_clock::now() - 10min;
    // Begun ten minutes ago and 25 long, the session has 15 minutes left, so it is surely still
    // running when its page opens. The jump of the clock then ends it.
    running.endTime = *running.startTime + 25min;
    // Set before the window shows, so that Home's question finds a running session.
    helper.helper->setActiveSessionReply(running.toJsonString());
    showSignedIn();
    HomeViewController& home = shownHome();
    // The button appears only after the helper's reply has come back.
    ASSERT_EVENTUALLY(home.activeSessionButton->isVisible());

    QTest::mouseClick(home.activeSessionButton, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(waitForTheEndOnTheRunningPage());

    clickHomeRow();
    EXPECT_EQ(topPageId(vc()), "Home");
    EXPECT_EQ(vc().viewControllers().size(), 1);
}

// Bool gives false and then true, which the name function turns into Mouse and Space.
INSTANTIATE_TEST_SUITE_P(ByMouseAndBySpace, MarkedHomeRowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Space" : "Mouse");
                         });

// Every way from a main page to a page of its own or of the main page's and back: the row marked is the
// one that belongs to the page shown, as assistive technology, the sidebar and its colours tell it.
struct WayBackStep {
    // A key of the table in act(), not the text of a button, so the same steps serve both
    // languages.
    const char* action;
    const char* page; // the page shown afterwards
    int row;          // the row marked while it shows; -1 for none
};

// One walk through the window: each step starts on the page that the step before it reached.
struct WayBackCase {
    const char* name;
    bool chinese;
    std::vector<WayBackStep> steps;
    // Has a default, so that only the first-run case needs to give it.
    bool beforeTheFirstSession = false; // the first-run home in place of Home
};

class WayBackTest : public ViewControllerTest, public ::testing::WithParamInterface<WayBackCase> {
protected:
    void TearDown() override
    {
        // English returns here and not at the end of the test body, because a failed assertion
        // leaves the body early while TearDown still runs.
        ViewControllerTest::TearDown();
        installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // A person's click on what the action names, on the page shown, once it shows.
    void act(const QString& action)
    {
        // Finds the widget that an action names on the page now on top, waits until it can be
        // clicked, then clicks it. An action that does not belong to that page finds nothing and
        // fails after the wait.
        NSNavigationController* page = vc().topPage();
        ASSERT_TRUE(page);
        // Null when another page is on top. The entries that use these pointers test them first
        // and then answer with no widget.
        auto* home = qobject_cast<HomeViewController*>(page);
        auto* editor = qobject_cast<ScheduleSessionViewController*>(page);
        // Holds functions rather than widgets, since a widget may appear only after the page has
        // loaded. Each poll asks again, and null means that it is not there yet.
        const std::map<QString, std::function<QWidget*()>> targets = {
            {"row Home",
             [this] {
                 return vc().sidebar()->rowView(0);
             }},
            {"row Blocklist",
             [this] {
                 return vc().sidebar()->rowView(1);
             }},
            {"Daily performance",
             [page] {
                 return page->findChild<QPushButton*>("DailyPerformanceButton");
             }},
            {"Share the streak",
             [home]() -> QWidget* {
                 return home && home->streaksView ? home->streaksView->shareButton : nullptr;
             }},
            {"upcoming session",
             [home]() -> QWidget* {
                 return home ? upcomingBox(*home) : nullptr;
             }},
            {"+",
             [home]() -> QWidget* {
                 return home ? home->addButton : nullptr;
             }},
            {"Start",
             [page]() -> QWidget* {
                 auto* firstRun = qobject_cast<HomeFirstTimeViewController*>(page);
                 return firstRun ? firstRun->startButton : nullptr;
             }},
            {"Schedule for later",
             [page]() -> QWidget* {
                 auto* add = qobject_cast<AddSessionViewController*>(page);
                 return add ? add->scheduleButton : nullptr;
             }},
            {"Start now",
             [editor]() -> QWidget* {
                 return editor ? editor->nowButton : nullptr;
             }},
            {"Back",
             [page]() -> QWidget* {
                 // The blocklist editor is asked for its own button; the other pages are searched
                 // by the button's object name.
                 if (auto* list = qobject_cast<EditListViewController*>(page))
                     return list->backButton;
                 return page->findChild<QToolButton*>("backButton");
             }},
            {"Close",
             [page] {
                 return page->findChild<QToolButton*>("closeButton");
             }},
            {"Share",
             [page]() -> QWidget* {
                 auto* daily = qobject_cast<DailyPerformanceViewController*>(page);
                 // Waits for the page's data too, as the button must not be clicked before the
                 // page counts as loaded.
                 return daily && daily->isLoaded() ? daily->shareButton : nullptr;
             }},
            {"Close without saving",
             [editor]() -> QWidget* {
                 return editor ? editor->closeButton : nullptr;
             }},
            {"Save",
             [editor]() -> QWidget* {
                 return editor ? editor->createButton : nullptr;
             }},
            {"add a blocklist",
             [page]() -> QWidget* {
                 auto* list = qobject_cast<BlocklistsViewController*>(page);
                 return list ? list->addButton : nullptr;
             }},
        };
        const auto find = targets.find(action);
        // A misspelt action in the table fails at once under its name instead of running into the
        // wait.
        ASSERT_NE(find, targets.end()) << action.toStdString();
        QWidget* target = nullptr;
        // The assignment is part of the polled condition, so the last lookup leaves in target the
        // widget that passed the other two checks.
        ASSERT_EVENTUALLY((target = find->second()) && target->isVisible() && target->isEnabled())
            << action.toStdString();
        if (home)
            home->scrollView->ensureWidgetVisible(target);
        // Home scrolls, so its widget has been brought into view by now; the click lands in the
        // middle of the widget.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }

    static ScheduleItemBox* upcomingBox(HomeViewController& home)
    {
        // Boxes without a schedule are passed over, so this is the first that stands for a coming
        // session, or null while none is listed.
        for (auto* box : home.findChildren<ScheduleItemBox*>())
            if (box->schedule)
                return box;
        return nullptr;
    }

    // The row marked, as each of its readers tells it: the page tab that assistive technology reads as
    // selected, the sidebar's own selection, the window's selected row and the row drawn green.
    QString markedRow()
    {
        // Lists the rows that a reader takes for marked. Two at once read "0+1", so a mark left
        // behind on the old row shows, and none reads "-1", the number that the sidebar and the
        // window give for no selection.
        const auto rowsWhere = [](const std::function<bool(int)>& marked) {
            QStringList rows;
            for (int row = 0; row < Sidebar::kRows; ++row)
                if (marked(row))
                    rows.append(QString::number(row));
            return rows.isEmpty() ? QStringLiteral("-1") : rows.join('+');
        };
        // All four values go into one arg call, which fills the places in a single pass.
        return QStringLiteral("accessible %1, sidebar %2, window %3, green %4")
            .arg(rowsWhere([this](int row) {
                     return QAccessible::queryAccessibleInterface(vc().sidebar()->rowView(row))
                         ->state()
                         .selected;
                 }),
                 QString::number(vc().sidebar()->checkedRow()), QString::number(vc().selectedRow),
                 rowsWhere([this](int row) { return rowColor(row) == Palette::green(); }));
    }
    static QString marked(int row)
    {
        // The expected text for markedRow(): the one number fills each %1, so row 0 gives
        // "accessible 0, sidebar 0, window 0, green 0". A difference between the readers shows in
        // the failure message.
        const QString number = QString::number(row);
        return QStringLiteral("accessible %1, sidebar %1, window %1, green %1").arg(number);
    }

    test::FakeHelperService helper;
};

TEST_P(WayBackTest, MarksTheRowOfThePageShown)
{
    const WayBackCase& example = GetParam();
    // Comes before the window is made, so that its texts are built in Chinese.
    if (example.chinese)
        installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    test::installBuiltinBlocklists();
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    // Leaving this default out is what makes the window start on the first-run home.
    if (!example.beforeTheFirstSession)
        UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    signIn("gus");
    // A session tomorrow, listed on the home page, and one done today, a streak to share.
    const auto now = std::chrono::system_clock::now();
    // Cut to the full hour and moved a day on: at 14:35 this is 14:00 tomorrow, 23 hours and 25
    // minutes ahead. The start is thus more than 23 hours away at whatever minute the test runs.
    const auto tomorrow = std::chrono::floor<std::chrono::hours>(now) + 24h;
    // Read after signIn, because both records below are stored for the signed-in user.
    const std::string userId = User::current()->userId();
    SessionScheduleManager(userId, false)
        .insert(SessionSchedule(tomorrow, tomorrow + 1h, "Games", false, std::vector<bool>(7, false)));
    SessionHistoryItem done;
    done.mode = "Games";
    done.sessionId = "done-today";
    // A finished session of one minute, already over when Home reads the history.
    done.startTime = done.actualStartTime = now - 2min;
    done.endTime = done.actualEndTime = now - 1min;
    done.synced = true;
    SessionHistory(userId, false).insert(done);
    showMainWindow();
    ASSERT_EQ(topPageId(vc()), example.beforeTheFirstSession ? "HomeFirstTime" : "Home");
    // The walk must start from a known mark, otherwise a first step that changes nothing could
    // pass.
    ASSERT_EQ(markedRow(), marked(0));

    for (const WayBackStep& step : example.steps) {
        SCOPED_TRACE(step.action);
        // Later steps rely on the page that this one opens, so a failed click ends the walk.
        ASSERT_NO_FATAL_FAILURE(act(QString::fromLatin1(step.action)));
        ASSERT_EVENTUALLY(topPageId(vc()) == step.page) << topPageId(vc());
        // The page is waited for but the mark is not: once the page shows, its row must already be
        // right.
        EXPECT_EQ(markedRow(), marked(step.row)) << "on " << step.page;
    }
}

// The same page can carry different marks. The schedule editor opened from an upcoming session has
// no row (-1), while opened from the start page it keeps Home's row (0), and the way back from
// either ends with row 0. The blocklist editor keeps row 1, being a page of the blocklists. Two
// walks are repeated in Chinese, where the buttons carry other texts.
INSTANTIATE_TEST_SUITE_P(
    FromAMainPage, WayBackTest,
    ::testing::Values(
        WayBackCase{"DailyPerformanceBack",
                    false,
                    {{"Daily performance", "DailyPerformance", -1}, {"Back", "Home", 0}}},
        WayBackCase{"DailyPerformanceBackInChinese",
                    true,
                    {{"Daily performance", "DailyPerformance", -1}, {"Back", "Home", 0}}},
        WayBackCase{"DailyPerformanceRow",
                    false,
                    {{"Daily performance", "DailyPerformance", -1}, {"row Home", "Home", 0}}},
        WayBackCase{
            "DailyPerformanceShareClose",
            false,
            {{"Daily performance", "DailyPerformance", -1}, {"Share", "Share", -1}, {"Close", "Home", 0}}},
        WayBackCase{"ShareClose", false, {{"Share the streak", "Share", -1}, {"Close", "Home", 0}}},
        WayBackCase{"UpcomingSessionCloseWithoutSaving",
                    false,
                    {{"upcoming session", "ScheduleSession", -1}, {"Close without saving", "Home", 0}}},
        WayBackCase{"UpcomingSessionCloseWithoutSavingInChinese",
                    true,
                    {{"upcoming session", "ScheduleSession", -1}, {"Close without saving", "Home", 0}}},
        WayBackCase{
            "UpcomingSessionSave", false, {{"upcoming session", "ScheduleSession", -1}, {"Save", "Home", 0}}},
        WayBackCase{"UpcomingSessionRow",
                    false,
                    {{"upcoming session", "ScheduleSession", -1}, {"row Blocklist", "Blocklists", 1}}},
        WayBackCase{"ImmediateSessionScheduleForLaterSave",
                    false,
                    {{"+", "AddSession", 0},
                     {"Schedule for later", "ScheduleSession", 0},
                     {"Start now", "AddSession", 0},
                     {"Schedule for later", "ScheduleSession", 0},
                     {"Save", "Home", 0}}},
        WayBackCase{
            "FirstRunHomeScheduleSave",
            false,
            {{"Start", "AddSession", 0}, {"Schedule for later", "ScheduleSession", 0}, {"Save", "Home", 0}},
            true},
        WayBackCase{"BlocklistEditorBack",
                    false,
                    {{"row Blocklist", "Blocklists", 1},
                     {"add a blocklist", "EditList", 1},
                     {"Back", "Blocklists", 1}}}),
    [](const ::testing::TestParamInfo<WayBackCase>& info) { return std::string(info.param.name); });

TEST_F(ViewControllerTest, MessageBoxSlidesInStaysItsTimeThenFades)
{
    showSignedIn();
    // In order: sliding in, staying, fading out. Short times keep the test quick, with the stay
    // long enough to measure.
    messageBox().timings = {10ms, 300ms, 10ms};
    // Both spies are attached before the box is shown, so neither signal can be missed.
    QSignalSpy timedOut(&messageBox().timer(), &QTimer::timeout);
    QSignalSpy hidden(&messageBox(), &TransientMessageBox::hidden);
    QElapsedTimer shown;
    shown.start();
    vc().showMessageBox();
    // Visible from the call on, while it is still sliding in.
    EXPECT_TRUE(messageBox().isVisible());
    EXPECT_EQ(messageBox().text()->text(), "Your blocklist has been saved.");
    EXPECT_TRUE(vc().avatarButton->isVisible()) << "the box floats beside the account buttons";

    // Slid in: the trailing edge rests 16 points before the language box (where it stays as it fades).
    EXPECT_EVENTUALLY_EQ(messageBox().mapTo(&vc(), QPoint(messageBox().width(), 0)).x(),
                         vc().languageBox->mapTo(&vc(), QPoint(0, 0)).x() - 16);
    ASSERT_EVENTUALLY(!messageBox().isVisible());
    EXPECT_EQ(timedOut.count(), 1) << "its time ran out";
    EXPECT_EQ(hidden.count(), 1);
    // It stayed its time (which a coarse timer may end up to 5% early) besides sliding in and fading.
    EXPECT_GE(shown.elapsed(), 10 + 285 + 10);
    // The timer does not repeat, so nothing is left to hide a later message.
    EXPECT_FALSE(messageBox().timer().isActive());
}

TEST_F(ViewControllerTest, MessageBoxShownAgainStaysItsFullTimeAndStopsWhenClosedOrTheLayoutSwitches)
{
    showSignedIn();
    // Times that cannot run out while the test looks, however slow the machine; the second message's
    // longer, so that what is left of the first cannot pass for it.
    messageBox().timings = {10ms, 1h, 10ms};
    vc().showMessageBox();
    // The timer starts only when the box has slid in, hence the wait.
    ASSERT_EVENTUALLY(messageBox().timer().isActive());
    messageBox().timings = {10ms, 3h, 10ms};
    vc().showMessage("Could not save the blocklist.");
    // The first message had at most one hour left, so more than two can come only from the second
    // message's three. There is no wait before this check: a box that already rests in place
    // restarts its timer within the call.
    EXPECT_GT(messageBox().timer().remainingTimeAsDuration(), 2h) << "shown again, it stays its full time";
    EXPECT_EQ(messageBox().text()->text(), "Could not save the blocklist.");
    // A screen reader reads the message itself; a text from outside is never laid out as markup.
    EXPECT_EQ(messageBox().text()->textFormat(), Qt::PlainText);
    // The name is asked for on both the text and the box, as a screen reader may land on either.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(messageBox().text())->text(QAccessible::Name),
              "Could not save the blocklist.");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&messageBox())->text(QAccessible::Name),
              "Could not save the blocklist.");

    // Closed: the fade runs once and no timer is left to hide a later message early.
    QTest::mouseClick(messageBox().closeButton(), Qt::LeftButton);
    // The timer stops with the click itself, while the box stays visible until its fade is over.
    EXPECT_FALSE(messageBox().timer().isActive());
    ASSERT_EVENTUALLY(!messageBox().isVisible());

    // The layout switching away hides it at once.
    vc().showMessageBox();
    ASSERT_EVENTUALLY(messageBox().timer().isActive());
    vc().showLoginPage();
    // Checked without a wait, as the switch must not leave the box fading over the sign-in page.
    EXPECT_FALSE(messageBox().isVisible());
    EXPECT_FALSE(messageBox().timer().isActive());
}

// At the window's first size, in either language, the message covers no control of the window: neither
// the top bar's nor the button at the top of the blocklist pages.
TEST_F(ViewControllerTest, MessageBoxCoversNoControl)
{
    // Text widths differ between the languages, and with them the places of the controls.
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Chinese, QLocale::China)}) {
        installTranslations(locale);
        showSignedIn();
        m_window->resize(1200, 800);
        for (const char* page : {"Blocklists", "EditList"}) {
            vc().pushController(QString::fromLatin1(page));
            // The stay of an hour cannot run out while the controls are compared; the slide and
            // fade take next to no time.
            messageBox().timings = {1ms, 1h, 1ms};
            vc().showMessageBox();
            ASSERT_EVENTUALLY(messageBox().timer().isActive());
            // The box and every control are mapped to the window's coordinates, as rectangles
            // relative to different parents could not be compared.
            const QRect box(messageBox().mapTo(m_window.get(), QPoint(0, 0)), messageBox().size());
            const auto controls = m_window->findChildren<QWidget*>();
            for (QWidget* control : controls) {
                // A control here is a visible widget that takes the keyboard with Tab. The box and
                // its own children are left out, since they would always meet its rectangle.
                if (!control->isVisible() || !(control->focusPolicy() & Qt::TabFocus) ||
                    control == &messageBox() || messageBox().isAncestorOf(control))
                    continue;
                const QRect place(control->mapTo(m_window.get(), QPoint(0, 0)), control->size());
                EXPECT_FALSE(place.intersects(box))
                    << page << " " << locale.name().toStdString() << ": "
                    << control->objectName().toStdString() << " " << control->metaObject()->className();
            }
            // Hides the box without a fade, so that the next page begins with none showing.
            messageBox().hideNow();
        }
    }
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

// A message of about `length` characters: the sentence a page shows, with its reason (or its path)
// as long as needed, in the interface's language.
QString messageOf(int length, bool withPath)
{
    // Looked up in the context of the page that shows the sentence, so an installed translation
    // gives its real wording and length.
    const QString sentence = withPath ? QCoreApplication::translate("calmora::ShareViewController",
                                                                    "The image could not be saved to %1.")
                                      : QCoreApplication::translate("calmora::AddSessionViewController",
                                                                    "The session could not start: %1");
    QString detail;
    if (withPath)
        detail =
            QStringLiteral("/home/someone/Pictures/focus-cards/archive-2026/december/streak-card-0-1.png");
    const QString words = QStringLiteral("the helper could not read the blocklist of this session ");
    QString reason;
    // The 2 is the length of "%1", which the reason replaces. For 120 characters in English
    // without a path, the sentence gives 29, so 91 are needed: two copies of the 56 characters are
    // added and then cut to 91.
    while (sentence.size() - 2 + reason.size() + detail.size() < length)
        reason += words;
    // The path is kept whole even if it is already too long. With 40 asked for, the English
    // sentence and path come to 109 characters, the difference is negative, and the reason becomes
    // empty.
    reason.truncate(std::max<qsizetype>(0, length - (sentence.size() - 2 + detail.size())));
    return sentence.arg(reason + detail);
}

struct LongMessageCase {
    const char* name;
    QLocale locale;
};

// Repeats the check in both languages, because Chinese text has no blanks at which to break its
// lines.
class LongMessageTest : public ViewControllerTest, public ::testing::WithParamInterface<LongMessageCase> {};

// At the window's first size and at its smallest, a message lies wholly in the strip before the language
// box, however long it is: it goes over more lines, growing downwards, and every line of it is drawn.
TEST_P(LongMessageTest, IsReadWholeWithinTheStripBeforeTheLanguageBox)
{
    installTranslations(GetParam().locale);
    showSignedIn();
    // One pixel square is below what the window accepts, so the resize stops at the window's
    // minimum.
    for (const QSize size : {QSize(1200, 800), QSize(1, 1)}) {
        m_window->resize(size); // the smallest the window allows, for the second
        // The layout moves the widgets only when its events run; the positions below would
        // otherwise be those of the previous size.
        QCoreApplication::processEvents();
        const QRect window = m_window->rect();
        const QRect sidebar(vc().sidebar()->mapTo(m_window.get(), QPoint(0, 0)), vc().sidebar()->size());
        // The left edge of the language box, where the strip for messages ends. It is read anew
        // for each window size.
        const int stripEnd = vc().languageBox->mapTo(m_window.get(), QPoint(0, 0)).x();
        for (const bool withPath : {false, true}) {
            for (const int length : {40, 120, 300}) {
                const QString message = messageOf(length, withPath);
                // The message is filled in last, because a later arg call would replace a place
                // marker that the message itself contained.
                const std::string what = QStringLiteral("%1x%2, %3 characters: %4")
                                             .arg(window.width())
                                             .arg(window.height())
                                             .arg(message.size())
                                             .arg(message)
                                             .toStdString();
                messageBox().timings = {1ms, 1h, 1ms, 1ms};
                vc().showMessage(message);
                ASSERT_EVENTUALLY(messageBox().timer().isActive()) << what;

                const QRect box(messageBox().mapTo(m_window.get(), QPoint(0, 0)), messageBox().size());
                // QRect's right() is the last pixel inside the rectangle, one less than its edge,
                // so 1 is added before the gaps are compared.
                EXPECT_GE(box.left(), sidebar.right() + 1 + TransientMessageBox::kLeading) << what;
                EXPECT_EQ(box.right() + 1, stripEnd - TransientMessageBox::kRestingTrailing) << what;
                EXPECT_TRUE(window.contains(box)) << what;
                // However many lines it has, the box begins level with the top bar and may reach
                // below it.
                EXPECT_LT(box.top(), vc().topBar()->height()) << "it starts in the top bar: " << what;

                QLabel* label = messageBox().text();
                EXPECT_EQ(label->text(), message);
                // The label must lie inside the box, or its text would be cut by the box even
                // though it fits the label.
                EXPECT_TRUE(messageBox().rect().contains(label->geometry())) << what;
                // Every line of the text fits the label: none is cut at its side or below.
                const QSize needed = label->hasHeightForWidth() ? QSize(label->minimumSizeHint().width(),
                                                                        label->heightForWidth(label->width()))
                                                                : label->sizeHint();
                // For a label that wraps, the height needed depends on the width it was given, so
                // it was asked for at exactly that width.
                EXPECT_LE(needed.width(), label->width()) << what;
                EXPECT_LE(needed.height(), label->height()) << what;
                // The lines put together again must give the whole message, which shows that no
                // character was dropped or shortened away where a line breaks.
                EXPECT_EQ(messageBox().text()->linesAt(label->width()).join(QString()), message) << what;
                EXPECT_LE(messageBox().text()->widestLineAt(label->width()), label->width()) << what;
                messageBox().hideNow();
            }
        }
    }
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Each case brings its locale, which the test installs before it shows the window.
INSTANTIATE_TEST_SUITE_P(
    Languages, LongMessageTest,
    ::testing::Values(LongMessageCase{"English", QLocale(QLocale::English, QLocale::UnitedStates)},
                      LongMessageCase{"Chinese", QLocale(QLocale::Chinese, QLocale::China)}),
    [](const ::testing::TestParamInfo<LongMessageCase>& info) { return std::string(info.param.name); });

// A message stays long enough to be read: a short one its time, a longer one longer, a Chinese character
// as long as a short word.
TEST_F(ViewControllerTest, ALongMessageStaysLongerToBeRead)
{
    showSignedIn();
    // The fourth value is the time added for each character beyond the first 40.
    messageBox().timings = {10ms, 3000ms, 10ms, 60ms};
    EXPECT_EQ(messageBox().shownTime(QString(40, QLatin1Char('a'))), 3000ms);
    // 100 characters beyond the 40, at 60 ms each, add 6000 ms to the 3000.
    EXPECT_EQ(messageBox().shownTime(QString(140, QLatin1Char('a'))), 9000ms);
    // Each Chinese character counts as three, so these 40 weigh as 120. The 80 beyond the limit
    // add 4800 ms, 7800 in all.
    EXPECT_EQ(messageBox().shownTime(QString(40, QChar(0x5B58))), 3000ms + 80 * 60ms);

    vc().showMessage(QString(300, QLatin1Char('a')));
    ASSERT_EVENTUALLY(messageBox().timer().isActive());
    // The timer really gets the longer time: 260 characters over the 40 make 15600 ms, and 18600
    // with the base.
    EXPECT_EQ(messageBox().timer().interval(), 3000 + 260 * 60);
}

// After a schedule notice the home page lists the coming occurrences, as it does when it appears: a
// weekday series gives one row per coming weekday, not one row for the whole series.
TEST_F(ViewControllerTest, ScheduleNoticeGivesTheHomePageTheComingOccurrences)
{
    showSignedIn();
    const auto userId = User::current()->userId();
    std::filesystem::create_directories(*User::userFolderFor(userId));
    const auto now = std::chrono::system_clock::now();
    // A series on all seven weekdays whose own first hour, two days ago, is over. What the page
    // receives must therefore be occurrences worked out from it, not the stored entry.
    SessionScheduleManager(userId, false)
        .insert(SessionSchedule(now - std::chrono::hours(48), now - std::chrono::hours(47), "Work", true,
                                std::vector<bool>(7, true)));
    auto* home = new RecordingHomePage;
    // The stack takes ownership of the page; the plain pointer is kept only for reading what the
    // page recorded.
    vc().push(std::unique_ptr<NSNavigationController>(home));
    vc().onScheduleChanged();
    // Each occurrence is stamped with the second it was made in, which may differ between the two lists.
    const auto unstamped = [](std::vector<SessionSchedule> schedules) {
        // Works on its own copy, so the page's list keeps its stamps.
        for (auto& schedule : schedules)
            schedule.updateTime = {};
        return schedules;
    };
    EXPECT_EQ(unstamped(home->replaced),
              unstamped(SessionScheduleManager(userId, true).upcomingSchedules(now)));
    // Two empty lists would be equal as well; this makes sure that the series was really spread
    // over the days.
    EXPECT_GE(home->replaced.size(), 6u);
}

TEST_F(ViewControllerTest, HelperNoticesReachThePageOnTop)
{
    showSignedIn();
    AppDelegate delegate(fake.services());
    delegate.applicationDidFinishLaunching();
    // The delegate has to hand its endpoint to the helper first, because the test connects to that
    // endpoint as the helper would.
    ASSERT_EVENTUALLY(fake.contains("setAppEndpoint:"));
    ASSERT_TRUE(fake.endpoint);
    auto* home = new RecordingHomePage;
    // Turns null if the page is deleted, which is checked before the page's counters are read
    // again further down.
    QPointer<RecordingHomePage> watched(home);
    vc().push(std::unique_ptr<NSNavigationController>(home));

    std::vector<std::string> failures;
    std::mutex failuresLock;
    // Plays the helper's side of the link. Errors are collected under a lock, as the callback need
    // not run on the test's thread.
    BrisktideAppRemote helperSide(LinkConnection::fromEndpoint(*fake.endpoint),
                                  [&](const std::string& error) {
                                      const std::lock_guard lock(failuresLock);
                                      failures.push_back(error);
                                  });
    helperSide.sessionStarted();
    helperSide.scheduleChanged();
    helperSide.sessionEndedWithDuration(1500);
    // The end was sent last on the same connection, so when it has arrived the two notices before
    // it have had their turn and can be checked without waiting.
    EXPECT_EVENTUALLY_EQ(home->endedDuration.load(), 1500);
    EXPECT_EQ(home->activeSessionRefreshes, 1);
    EXPECT_EQ(home->scheduleReplacements, 1);

    // With another page on top the same notices change nothing there. A notice for that page, sent after
    // them on the same connection, reaches it after they have had their turn.
    auto* blocklists = new RecordingBlocklistsPage;
    // Home stays in the stack beneath, so it is still alive but no longer on top.
    vc().push(std::unique_ptr<NSNavigationController>(blocklists));
    helperSide.sessionStarted();
    helperSide.sessionEndedWithDuration(60);
    helperSide.blocklistChanged();
    EXPECT_EVENTUALLY_EQ(blocklists->reloads, 1);
    ASSERT_TRUE(watched);
    EXPECT_EQ(home->activeSessionRefreshes, 1);
    // Still the first duration and not the 60 sent since.
    EXPECT_EQ(home->endedDuration, 1500);
    const std::lock_guard lock(failuresLock);
    EXPECT_TRUE(failures.empty());
}

// A session stopped 87 seconds into two minutes while its running page is on top: the helper's end
// notice ends the countdown there, and the complete page alone says the helper's duration.
TEST_F(ViewControllerTest, HelperEndNoticeEndsTheRunningPage)
{
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    FakeHelperService helper;
    // 87 seconds into two minutes leaves 33, so the countdown would not end by itself at the
    // moment of the notice.
    helper.helper->setActiveSessionReply(sessionStarted(87s, 2min, "Work")->toJsonString());
    showSignedIn();
    AppDelegate delegate(fake.services());
    delegate.applicationDidFinishLaunching();
    ASSERT_EVENTUALLY(fake.contains("setAppEndpoint:"));
    ASSERT_TRUE(fake.endpoint);
    auto* home = qobject_cast<HomeViewController*>(vc().topPage());
    ASSERT_TRUE(home);
    ASSERT_EVENTUALLY(home->activeSessionButton->isVisible());
    QTest::mouseClick(home->activeSessionButton, Qt::LeftButton);
    ASSERT_EVENTUALLY(topPageId(vc()) == "FocusTime");

    // Changed before the notice goes out, so that a page asking again after it is told that no
    // session is running.
    helper.helper->setActiveSessionReply(R"({"error": "No block executor"})");
    BrisktideAppRemote helperSide(LinkConnection::fromEndpoint(*fake.endpoint), [](const std::string&) {});
    helperSide.sessionEndedWithDuration(87);
    ASSERT_EVENTUALLY(topPageId(vc()) == "FocusComplete" && vc().viewControllers().size() == 1);
    auto* complete = qobject_cast<FocusCompleteViewController*>(vc().topPage());
    ASSERT_TRUE(complete);
    // 87 seconds are one minute and 27 seconds, and only the full minute is said.
    EXPECT_EQ(complete->concludeTextView->text(), "You were in the zone for 1 min");
    EXPECT_EQ(vc().selectedRow, 0);
}

TEST_F(ViewControllerTest, LogOutSignsOutTellsTheHelperAndShowsSignIn)
{
    showSignedIn();
    vc().showAccountMenu();
    auto* menu = vc().findChild<QMenu*>("accountMenu");
    ASSERT_TRUE(menu);
    // The entry to change the avatar comes first, logging out second; the trigger below relies on
    // that order.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->objectName(), "ChangeAvatar");
    menu->actions()[1]->trigger();

    // Signed out, the current user is still an object that can be asked, now with an empty id. The
    // helper is told the same empty id, exactly once.
    EXPECT_EQ(User::current()->userId(), "");
    EXPECT_FALSE(fs::exists(User::currentUserFilePath()));
    EXPECT_EQ(fake.userIdsReloaded, std::vector<std::string>{""});
    EXPECT_EQ(topPageId(vc()), "Login");
    EXPECT_FALSE(vc().tableView->isVisible());
    // Sign-in has the layout without a sidebar, so the account buttons disappear along with it.
    EXPECT_FALSE(vc().avatarButton->isVisible());
}

TEST_F(ViewControllerTest, ArrowOpensTheAccountMenu)
{
    showSignedIn();
    // Goes through the button itself, while the log-out test calls the menu directly.
    vc().downArrowButton->click();
    EXPECT_TRUE(vc().findChild<QMenu*>("accountMenu"));
}

TEST_F(ViewControllerTest, CachedPictureShowsWithoutADownload)
{
    const std::string png = redPng();
    signIn("ida");
    Auth0UserInfo info("ida");
    info.picture = platform::base64Encode(png);
    info.pictureUrl = "https://example.invalid/ida.png";
    // Set on the signed-in user before the window is made, so the button finds the picture at its
    // first drawing.
    User::current()->setUserInfo(info);
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    showMainWindow();

    // At 16 pixels square, (8, 8) is the middle and shows the picture, while (0, 0) lies outside
    // the circle and must be transparent.
    const QImage shown = vc().avatarButton->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0) << "drawn round";
    EXPECT_FALSE(User::current()->userInfo()->pictureUpdated) << "a cached picture needs no download";
}

TEST_F(ViewControllerTest, UploadWithoutTokenSendsNothing)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    // Nobody is signed in here, so there is no token. The image itself is fine, which leaves the
    // missing token as the reason that nothing is sent.
    showMainWindow();
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    vc().uploadAvatar(image);
    EXPECT_TRUE(fake.contains("print No token, will not upload avatar"));
}

// Nothing chosen yet: the indicator shows the language the interface runs in.
TEST_F(ViewControllerTest, WithoutAChoiceTheIndicatorShowsTheInterfacesLanguage)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    // Installed before the window is shown, since the indicator follows the texts then in effect
    // and no choice is stored.
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    showMainWindow();
    EXPECT_EQ(vc().languageCodeView->text(), "ZH");
    EXPECT_EQ(vc().languageCountryFlagView->property("imageResource").toString(), "zh-Hans");
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(ViewControllerTest, ChoosingChineseSavesTellsTheHelperAndOffersARestart)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    showMainWindow();
    EXPECT_EQ(vc().languageCodeView->text(), "EN");

    vc().showLanguageMenu(vc().languageBox);
    auto* menu = vc().findChild<QMenu*>("languageMenu");
    ASSERT_TRUE(menu);
    // English comes first and Chinese second, which the trigger below relies on.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "EN");
    menu->actions()[1]->trigger();

    // The chosen language goes first and the other stays behind it as the second preference.
    EXPECT_EQ(UserDefaults::value(UserDefaults::kAppleLanguages).toStringList(),
              QStringList({"zh-Hans", "en-US"}));
    const std::vector<nlohmann::json> chinese = {{{"language", "zh-Hans"}}};
    EXPECT_EQ(fake.configsSet, chinese);
    EXPECT_EQ(vc().languageCodeView->text(), "EN") << "the interface is English until the restart";
    ASSERT_EVENTUALLY(sheet());
    // The question is put in the language just chosen, although the interface around it is still
    // English.
    EXPECT_EQ(sheet()->text(), "语言已切换为 中文，下次启动应用程序时将生效。");
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    ASSERT_EQ(sheet()->buttons().size(), 2);

    // Starts from the first button so there is always one to click; the loop then picks the right
    // one by its text, as a message box may order its buttons by platform.
    auto* restart = sheet()->buttons()[0];
    for (auto* button : sheet()->buttons()) {
        if (button->text() == "现在重启")
            restart = button;
    }
    restart->click();
    EXPECT_EVENTUALLY_EQ(fake.relaunches, 1);
}

TEST_F(ViewControllerTest, LaterKeepsRunning)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setPreferredLanguages({"en-GB"});
    showMainWindow();
    EXPECT_EQ(vc().languageCodeView->text(), "EN") << "a regional variant shows English";

    vc().zhSelected();
    ASSERT_EVENTUALLY(sheet());
    EXPECT_EQ(sheet()->text(), "语言已切换为 中文，下次启动应用程序时将生效。");
    for (auto* button : sheet()->buttons()) {
        if (button->text() == "稍后")
            button->click();
    }
    ASSERT_EVENTUALLY(!sheet());
    // Gives a relaunch that might be waiting in the event loop its turn; a count of zero would
    // otherwise prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.relaunches, 0);
    const std::vector<nlohmann::json> chinese = {{{"language", "zh-Hans"}}};
    EXPECT_EQ(fake.configsSet, chinese);
    // "Later" puts off only the restart: the choice stays saved and the helper has been told.
    EXPECT_EQ(UserDefaults::preferredLanguages(), QStringList({"zh-Hans", "en-US"}));
}

struct SameLanguageCase {
    const char* name;
    QLocale inEffect;
    QStringList saved; // empty: nothing chosen yet, the desktop's language is followed
    const char* chosen;
    // Chosen in the menu before, and answered with "Later".
    const char* chosenBefore;
    // Empty means that the setting must not exist at all afterwards, not that it holds an empty
    // list.
    QStringList savedAfter;
    // Every message to the helper in the order sent, including the one for the earlier choice.
    std::vector<nlohmann::json> toldTheHelper;
};

class SameLanguageTest : public ViewControllerTest, public ::testing::WithParamInterface<SameLanguageCase> {
protected:
    // A click on the language box opens its menu; the keyboard goes to the entry and takes it.
    void chooseInTheMenu(const QString& code)
    {
        QTest::mouseClick(vc().languageBox, Qt::LeftButton);
        QMenu* menu = nullptr;
        ASSERT_EVENTUALLY((menu = vc().findChild<QMenu*>("languageMenu")) && menu->isVisible());
        // The menu has two entries, so two steps down reach either of them. The loop stops as soon
        // as the wanted one is active, wherever the menu began.
        for (int step = 0; step < 2 && menu->activeAction() && menu->activeAction()->text() != code; ++step)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_TRUE(menu->activeAction());
        ASSERT_EQ(menu->activeAction()->text(), code);
        QTest::keyClick(menu, Qt::Key_Return);
        // The menu must be gone before the next choice, which looks it up by the same name and
        // would otherwise find the old one.
        ASSERT_EVENTUALLY(!vc().findChild<QMenu*>("languageMenu"));
    }
};

// Choosing the language the interface is in asks nothing: there is nothing to restart for. Nothing
// changes either, unless a choice of the other language is waiting for the next start; that choice is
// taken back, so the next start keeps the language in effect, and the helper speaks it again.
TEST_P(SameLanguageTest, AsksNothingAndKeepsTheLanguageInEffect)
{
    const SameLanguageCase& example = GetParam();
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    // Calling this with an empty list would still store something; the setting has to be absent
    // for the cases where nothing was chosen.
    if (!example.saved.isEmpty())
        UserDefaults::setPreferredLanguages(example.saved);
    installTranslations(example.inEffect);
    showMainWindow();
    // The menu is worked by keys, which go to the active window.
    QApplication::setActiveWindow(m_window.get());

    // True when the text is not empty, as its first character is then not the terminating zero.
    if (*example.chosenBefore) {
        chooseInTheMenu(QString::fromLatin1(example.chosenBefore));
        ASSERT_EVENTUALLY(sheet());
        for (auto* button : sheet()->buttons()) {
            // The question comes in the language chosen, not the one in effect, so its button is
            // looked for in both.
            if (button->text() == "Later" || button->text() == "稍后")
                button->click();
        }
        ASSERT_EVENTUALLY(!sheet());
    }
    chooseInTheMenu(QString::fromLatin1(example.chosen));
    EXPECT_FALSE(sheet()) << "nothing is asked";
    // A second choice of it: still nothing asked, and no relaunch on its way.
    chooseInTheMenu(QString::fromLatin1(example.chosen));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet());
    EXPECT_EQ(fake.relaunches, 0);
    // The entry's text and the indicator use the same code, so the chosen code must be the one
    // already shown.
    EXPECT_EQ(vc().languageCodeView->text(), example.chosen);
    EXPECT_EQ(UserDefaults::contains(UserDefaults::kAppleLanguages), !example.savedAfter.isEmpty());
    if (!example.savedAfter.isEmpty()) {
        EXPECT_EQ(UserDefaults::preferredLanguages(), example.savedAfter);
    }
    EXPECT_EQ(fake.configsSet, example.toldTheHelper);
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Choosing the language in effect with no other choice waiting writes nothing: "en-GB" stays as it
// was and does not become "en-US". When a choice of the other language was put off, both choices
// reach the helper in turn, and the second one's language stands first in the saved list.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameLanguageTest,
    ::testing::Values(
        SameLanguageCase{
            "EnglishNothingChosen", QLocale(QLocale::English, QLocale::UnitedStates), {}, "EN", "", {}, {}},
        SameLanguageCase{"EnglishChosen",
                         QLocale(QLocale::English, QLocale::UnitedStates),
                         {"en-GB"},
                         "EN",
                         "",
                         {"en-GB"},
                         {}},
        SameLanguageCase{"ChineseChosen",
                         QLocale(QLocale::Chinese, QLocale::China),
                         {"zh-Hans", "en-US"},
                         "ZH",
                         "",
                         {"zh-Hans", "en-US"},
                         {}},
        SameLanguageCase{"EnglishAfterChineseLater",
                         QLocale(QLocale::English, QLocale::UnitedStates),
                         {},
                         "EN",
                         "ZH",
                         {"en-US", "zh-Hans"},
                         {{{"language", "zh-Hans"}}, {{"language", "en-US"}}}},
        SameLanguageCase{"ChineseAfterEnglishLater",
                         QLocale(QLocale::Chinese, QLocale::China),
                         {"zh-Hans"},
                         "ZH",
                         "EN",
                         {"zh-Hans", "en-US"},
                         {{{"language", "en-US"}}, {{"language", "zh-Hans"}}}}),
    [](const ::testing::TestParamInfo<SameLanguageCase>& info) { return std::string(info.param.name); });

// The indicator shows the language the interface is in: a choice answered with "Later" shows from the
// restart on, with the rest of the interface.
TEST_F(ViewControllerTest, AfterLaterTheIndicatorKeepsTheLanguageInEffectUntilTheRestart)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    signIn("mei");
    showMainWindow();
    // Reads the widgets anew at each call: the code, the flag and a sidebar text, so the indicator
    // is compared with the interface around it.
    const auto shown = [this] {
        return QStringList{vc().languageCodeView->text(),
                           vc().languageCountryFlagView->property("imageResource").toString(),
                           vc().sidebar()->rowView(0)->text()};
    };
    EXPECT_EQ(shown(), QStringList({"ZH", "zh-Hans", "首页"}));

    vc().showLanguageMenu(vc().languageBox);
    auto* menu = vc().findChild<QMenu*>("languageMenu");
    ASSERT_TRUE(menu);
    menu->actions()[0]->trigger();
    ASSERT_EVENTUALLY(sheet());
    for (auto* button : sheet()->buttons()) {
        // The choice here is English, so the question is in English even though the interface is
        // Chinese.
        if (button->text() == "Later")
            button->click();
    }
    ASSERT_EVENTUALLY(!sheet());
    EXPECT_EQ(fake.relaunches, 0);
    EXPECT_EQ(shown(), QStringList({"ZH", "zh-Hans", "首页"}));

    // The restart loads the chosen language's texts.
    installTranslations(startLocale(UserDefaults::preferredLanguages()));
    // Shows a window again with the new texts, which stands for the restarted program.
    showMainWindow();
    EXPECT_EQ(shown(), QStringList({"EN", "en-US", "Home"}));
}

TEST_F(ViewControllerTest, LanguageMenuShowsItsFlagsAt24Pixels)
{
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    showMainWindow();
    vc().showLanguageMenu(vc().languageBox);
    auto* menu = vc().findChild<QMenu*>("languageMenu");
    ASSERT_TRUE(menu);
    // The Chinese flag is a red disc: its widest red run is the flag's width, less its antialiased rim.
    const QImage image = menu->grab().toImage();
    int widest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Counts neighbouring red pixels within a row; any other pixel, like the start of a
            // new row, sets the count back to zero. The longest run is the one through the middle
            // of the disc.
            run = pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 60 ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    // Allows 22 to 24 pixels, as the blended pixels at either end may fall outside the colour
    // limits.
    EXPECT_NEAR(widest, 23, 1);
}

// A chooser that asks for a picture file as soon as it shows.
class FileAskingChooser : public NSNavigationController {
protected:
    void viewDidLoad() override
    {
        // The answer is ignored, since the test is about the dialog and the popover beneath it,
        // not about the file.
        pageDialogs().openFile(this, QStringLiteral("Choose a picture"), {QStringLiteral("Images (*.png)")},
                               [](const QString&) {});
    }
};

TEST_F(ViewControllerTest, AvatarPopoverSurvivesTheFileDialogItOpensAndClosesOnAClickInTheWindow)
{
    showSignedIn();
    // The chooser page is not part of this library: a stand-in that opens Qt's own file dialog, in the
    // popover showAvatarPopup makes.
    QPointer<AvatarPopover> popover =
        new AvatarPopover(m_window.get(), std::make_unique<FileAskingChooser>());
    popover->show();
    QFileDialog* dialog = nullptr;
    // The lookup is repeated until the dialog exists and shows; the pointer then holds that
    // dialog.
    ASSERT_EVENTUALLY((dialog = popover->findChild<QFileDialog*>()) && dialog->isVisible());

    // A press in a corner of the dialog that lies outside the popover, through the window system as a
    // person's would come.
    QPoint outside(dialog->width() - 4, dialog->height() - 4);
    // Tries the lower right corner, four pixels in, and the upper left if the popover covers that
    // one. Both positions are compared on the screen, because dialog and popover are separate
    // windows.
    if (popover->geometry().contains(dialog->mapToGlobal(outside)))
        outside = QPoint(4, 4);
    ASSERT_FALSE(popover->geometry().contains(dialog->mapToGlobal(outside)));
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, outside);
    QCoreApplication::processEvents();
    // The popover deletes itself when it closes, so a null pointer here would mean that the press
    // in the dialog had closed it.
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    dialog->reject();
    QCoreApplication::processEvents();
    ASSERT_TRUE(popover) << "the chooser outlives its dialog";

    // The middle of the content lies in the main window, outside the popover, and belongs to no
    // dialog of it. This press does close it.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                      vc().contentView->mapTo(m_window.get(), vc().contentView->rect().center()));
    ASSERT_EVENTUALLY(!popover);
}

struct AvatarDownloadCase {
    const char* name;
    // Whether someone else signs in between the start of the download and its result.
    bool userChangesMeanwhile;
};

class AvatarDownloadTest : public ViewControllerTest,
                           public ::testing::WithParamInterface<AvatarDownloadCase> {};

TEST_P(AvatarDownloadTest, StoresThePictureOnlyForTheUserWhoseDownloadItWas)
{
    standin::StandinHarness standin;
    standin.writeServiceJson(BtConfig::appSupportDirectory());
    const std::string png = redPng();
    standin->scriptReply("GET", "/user/avatar/ada.png", 200, png, "image/png");

    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    signIn("ada");
    Auth0UserInfo ada("ada");
    ada.pictureUrl = standin->webBase() + "/user/avatar/ada.png";
    User::current()->setUserInfo(ada);
    // Shown without running the event loop: the download starts, its result waits for the loop.
    m_window = std::make_unique<BtWindowController>(fake.services().helperCheck);
    // Made by hand instead of with showMainWindow, so that nothing here runs the event loop. The
    // window takes ownership of the controller.
    m_window->setCentralWidget(new ViewController(fake.services()));
    m_window->show();
    // The mark is set when the download begins, not when it ends, so it can be checked before any
    // result is handled.
    ASSERT_TRUE(User::current()->userInfo()->pictureUpdated) << "the download started";

    const bool changed = GetParam().userChangesMeanwhile;
    if (changed) {
        // The user changes before the loop runs again, so the picture is certain to arrive for
        // someone who is no longer signed in.
        User::current()->logout();
        signIn("bob");
        User::current()->setUserInfo(Auth0UserInfo("bob"));
        // Waits for the result to be dropped; only then does a missing picture prove anything, as
        // before that it might simply not have arrived.
        ASSERT_EVENTUALLY(fake.contains("print Avatar download dropped: the signed-in user changed"));
        EXPECT_FALSE(User::current()->userInfo()->picture);
        // Looks in the file as well as in memory, since a picture saved under the wrong user would
        // come back at the next start.
        EXPECT_EQ(readFile(BtConfig::appSupportDirectory() + "/users/bob/user.json")
                      .find(platform::base64Encode(png)),
                  std::string::npos);
        EXPECT_NE(vc().avatarButton->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    } else {
        // The picture has to reach three places: the user in memory, the user's file and the
        // button.
        ASSERT_EVENTUALLY(User::current()->userInfo()->picture.has_value());
        EXPECT_EQ(*User::current()->userInfo()->picture, platform::base64Encode(png));
        EXPECT_NE(readFile(BtConfig::appSupportDirectory() + "/users/ada/user.json")
                      .find(platform::base64Encode(png)),
                  std::string::npos);
        EXPECT_EQ(vc().avatarButton->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AvatarDownloadTest,
                         ::testing::Values(AvatarDownloadCase{"SameUser", false},
                                           AvatarDownloadCase{"UserChangedMeanwhile", true}),
                         [](const ::testing::TestParamInfo<AvatarDownloadCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RelaunchTest, StartsTheExecutableByItsPathWithoutAShell)
{
    TempDir dir;
    // Blanks, both kinds of quotes and a dollar name: a shell would split or expand this path, so
    // it arrives unchanged only if no shell reads it.
    const fs::path folder = dir.path() / "My Apps" / "it's \"here\" $HOME";
    fs::create_directories(folder);
    const fs::path program = folder / "Calmora";
    const fs::path marker = dir.path() / "started";
    // The program is a small script that writes the path it was started by, which lets the test
    // see exactly what was passed on.
    writeFile(program, "#!/bin/sh\necho \"$0\" > '" + marker.string() + "'\n");
    // A newly written file is not executable, and the start would fail without this.
    fs::permissions(program, fs::perms::owner_all);

    const auto arguments = relaunchArguments(program);
    // The path is one argument exactly as it is, with no quoting added.
    ASSERT_EQ(arguments, std::vector<std::string>{program.string()});
    std::string error;
    ASSERT_TRUE(platform::startDetached(arguments, error)) << error;
    // The script's shell creates the marker before it writes to it, so an existing file may still
    // be empty. The wait covers both.
    ASSERT_EVENTUALLY(fs::exists(marker) && !readFile(marker).empty());
    EXPECT_EQ(readFile(marker), program.string() + "\n");
}

} // namespace
