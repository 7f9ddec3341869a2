// The main window from the keyboard: Tab reaches every control in order and each stop says what it is, in
// the interface's language; the sidebar moves with the arrow keys.
#include "ShellTestSupport.h"

#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/Translations.h"
#include "platform/Clock.h"
#include "platform/LocalCalendar.h"
#include "records/SessionHistory.h"
#include "screens/home/HomeViewController.h"
#include "screens/performance/DailyPerformanceViewController.h"

#include "support/qt/QtEventually.h"

#include <QAccessible>
#include <QMenu>
#include <QTableView>
#include <QTest>

using namespace calmora;
using namespace calmora::test;

namespace {

struct TabWalkCase {
    const char* name;
    QLocale locale;
    bool signedIn;
    QStringList stops;
    // Signed in: the stops of the daily performance page, and how a day's row reads an hour and a half.
    QStringList performanceStops = {};
    QString spokenHours = {};
};

class KeyboardTest : public ShellTest {
protected:
    void TearDown() override
    {
        installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
        ShellTest::TearDown();
    }

    void showSignedInAndActive(bool signedIn = true)
    {
        UserDefaults::setValue(UserDefaults::kLaunched, true);
        UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
        if (signedIn)
            signIn("gus");
        showMainWindow();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        if (signedIn) {
            // The home page builds its rows again once the schedules are read: walk the rows that stay.
            ASSERT_EVENTUALLY([&] {
                auto* home = qobject_cast<HomeViewController*>(vc().topPage());
                return home && home->schedules.has_value();
            }());
        }
    }

    // The daily performance page as the home page's button opens it, its rows read.
    void openDailyPerformance()
    {
        auto* home = qobject_cast<HomeViewController*>(vc().topPage());
        ASSERT_TRUE(home);
        home->viewDailyPerformanceButtonClicked();
        auto* page = qobject_cast<DailyPerformanceViewController*>(vc().topPage());
        ASSERT_TRUE(page);
        ASSERT_EVENTUALLY(page->isLoaded());
        vc().sidebar()->rowView(0)->setFocus(Qt::TabFocusReason);
    }

    // What assistive technology reads for the widget that has the focus.
    static QString focusName()
    {
        QWidget* focus = QApplication::focusWidget();
        QAccessibleInterface* accessible = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
        return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("(no focus)");
    }
};

class TabWalkTest : public KeyboardTest, public ::testing::WithParamInterface<TabWalkCase> {};

TEST_P(TabWalkTest, EveryStopOfTheMainWindowHasItsName)
{
    installTranslations(GetParam().locale);
    showSignedInAndActive(GetParam().signedIn);
    // The window starts with the focus on its first stop; one round of Tabs comes back to it.
    QStringList names{focusName()};
    for (qsizetype stop = 0; stop < GetParam().stops.size(); ++stop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        names.append(focusName());
    }
    EXPECT_EQ(names, GetParam().stops + QStringList{GetParam().stops.front()});
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TabWalkTest,
    // The sidebar is one stop, at its selected row (the arrow keys move within it). Signed in, the home
    // page follows the top bar, from top to bottom.
    // Signed out, the sign-in page: its button stays off, so no stop, until the
    // fields are filled.
    ::testing::Values(
        TabWalkCase{
            "English",
            QLocale(QLocale::English, QLocale::UnitedStates),
            true,
            {"Home", "Language", "Account", "Account menu", "Daily performance", "Week", "Share",
             "Close the tip", "Add a focus session"},
            {"Home", "Language", "Account", "Account menu", "Daily performance", "Back", "Share your streak"},
            "1.5 hrs"},
        TabWalkCase{"Chinese",
                    QLocale(QLocale::Chinese, QLocale::China),
                    true,
                    {"首页", "语言", "账户", "账户菜单", "每日表现", "周", "分享", "关闭提示", "添加专注"},
                    {"首页", "语言", "账户", "账户菜单", "每日表现", "返回", "分享你的连续专注"},
                    "1.5 小时"},
        TabWalkCase{
            "EnglishSignedOut",
            QLocale(QLocale::English, QLocale::UnitedStates),
            false,
            {"Language", "Email", "Password", "Show password", "Remember me", "Forgot password?", "Sign up"}},
        TabWalkCase{"ChineseSignedOut",
                    QLocale(QLocale::Chinese, QLocale::China),
                    false,
                    {"语言", "邮箱", "密码", "显示密码", "记住我", "忘记密码？", "注册"}}),
    [](const ::testing::TestParamInfo<TabWalkCase>& info) { return std::string(info.param.name); });

// The daily performance page: Tab reaches its buttons, each with its name and focus mark, and a screen
// reader reads every day's row.
TEST_P(TabWalkTest, DailyPerformanceHasItsStopsAndReadsItsRows)
{
    if (!GetParam().signedIn)
        GTEST_SKIP() << "signed in only";
    installTranslations(GetParam().locale);
    showSignedInAndActive();
    SessionHistory history(std::optional<std::string>("gus"), false);
    SessionHistoryItem item;
    item.sessionId = "S1";
    item.mode = "Work";
    item.startTime = item.actualStartTime = platform::startOfLocalDay(platform::systemClock().now());
    item.endTime = item.actualEndTime = item.startTime + std::chrono::minutes(90);
    history.insert(item);
    openDailyPerformance();

    QStringList names{focusName()};
    QStringList marked;
    for (qsizetype stop = 0; stop < GetParam().performanceStops.size(); ++stop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        names.append(focusName());
        if (!showsFocusMark(QApplication::focusWidget()))
            marked.append(focusName());
    }
    EXPECT_EQ(names, GetParam().performanceStops + QStringList{GetParam().performanceStops.front()});
    EXPECT_TRUE(marked.isEmpty()) << "without a focus mark: " << marked.join(", ").toStdString();

    auto* page = qobject_cast<DailyPerformanceViewController*>(vc().topPage());
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(page->tableView.data());
    ASSERT_TRUE(table && table->tableInterface());
    QAccessibleInterface* today = table->tableInterface()->cellAt(2, 0);
    ASSERT_TRUE(today);
    EXPECT_EQ(today->text(QAccessible::Name), DailyPerformanceViewController::spokenDay(page->items.front()));
    EXPECT_TRUE(today->text(QAccessible::Name).contains(GetParam().spokenHours))
        << today->text(QAccessible::Name).toStdString();
}

TEST_F(KeyboardTest, ArrowKeysMoveThroughTheSidebarAndOpenEachPage)
{
    showSignedInAndActive();
    vc().sidebar()->rowView(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(topPageId(vc()), "Blocklists");
    EXPECT_EQ(QApplication::focusWidget(), vc().sidebar()->rowView(1));
    EXPECT_EQ(rowColor(1), Palette::green());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(topPageId(vc()), "Home");
    EXPECT_EQ(QApplication::focusWidget(), vc().sidebar()->rowView(0));

    // Space on the open row changes nothing; on the language box it opens the language menu.
    auto* home = vc().topPage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(vc().topPage(), home);
    vc().languageBox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(vc().languageBox, Qt::Key_Space);
    EXPECT_EVENTUALLY(vc().findChild<QMenu*>("languageMenu") != nullptr);
}

} // namespace
