// The main window from the keyboard: Tab reaches every control in order and each stop says what it is, in
// the interface's language; the sidebar moves with the arrow keys.
#include "ShellTestSupport.h"

#include "app/controls/StyleTextField.h"
#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/Translations.h"
#include "blocklists/BlocklistManager.h"
#include "platform/Clock.h"
#include "platform/LocalCalendar.h"
#include "records/SessionHistory.h"
#include "screens/blocklists/BlocklistsViewController.h"
#include "screens/blocklists/EditListViewController.h"
#include "screens/blocklists/FullBlocklistViewController.h"
#include "screens/home/HomeViewController.h"
#include "screens/performance/DailyPerformanceViewController.h"

#include "support/qt/QtEventually.h"

#include <QAccessible>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include <functional>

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

// Whether assistive technology finds the widget walking down from the application, as a screen reader
// does over AT-SPI: from the application to its windows, and each object to its children.
bool reachableFromApplication(const QObject* widget)
{
    const std::function<bool(QAccessibleInterface*, int)> find = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 40)
            return false;
        if (node->object() == widget)
            return true;
        for (int i = 0; i < node->childCount(); ++i) {
            if (find(node->child(i), depth + 1))
                return true;
        }
        return false;
    };
    return find(QAccessible::queryAccessibleInterface(qApp), 0);
}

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
            {"Home", "Language", "Account", "Account menu", "Back", "Share your streak", "Daily performance"},
            "1.5 hrs"},
        TabWalkCase{"Chinese",
                    QLocale(QLocale::Chinese, QLocale::China),
                    true,
                    {"首页", "语言", "账户", "账户菜单", "每日表现", "周", "分享", "关闭提示", "添加专注"},
                    {"首页", "语言", "账户", "账户菜单", "返回", "分享你的连续专注", "每日表现"},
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

// The daily performance page: Tab reaches its buttons, each with its name and focus mark and found by a
// screen reader, which also reads every day's row.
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
        EXPECT_TRUE(reachableFromApplication(QApplication::focusWidget())) << names.back().toStdString();
    }
    EXPECT_EQ(names, GetParam().performanceStops + QStringList{GetParam().performanceStops.front()});
    EXPECT_TRUE(marked.isEmpty()) << "without a focus mark: " << marked.join(", ").toStdString();

    auto* page = qobject_cast<DailyPerformanceViewController*>(vc().topPage());
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(page->tableView.data());
    ASSERT_TRUE(table && table->tableInterface());
    QAccessibleInterface* today = table->tableInterface()->cellAt(0, 0);
    ASSERT_TRUE(today);
    EXPECT_EQ(today->text(QAccessible::Name), DailyPerformanceViewController::spokenDay(page->items.front()));
    EXPECT_TRUE(today->text(QAccessible::Name).contains(GetParam().spokenHours))
        << today->text(QAccessible::Name).toStdString();
}

struct BlocklistWalkCase {
    const char* name;
    QLocale locale;
    QStringList listStops;     // the blocklist page, from the sidebar round to it
    QStringList websitesStops; // a new blocklist on its Websites tab, from the tabs round to them
    QString appsTab;           // the tabs read out while Apps is selected
};

// The blocklist pages with the catalogue of one category and one website, no installed application, and
// AT-SPI's switch on, as a screen reader sets it.
class BlocklistKeyboardTest : public KeyboardTest, public ::testing::WithParamInterface<BlocklistWalkCase> {
protected:
    void SetUp() override
    {
        KeyboardTest::SetUp();
        QAccessible::setActive(true);
        const std::filesystem::path base = BtConfig::appSupportDirectory();
        std::filesystem::create_directories(base);
        writeFile(base / "blocklists.json", R"({"version": 1, "blocklists": []})");
        writeFile(base / "websites.json", R"({"version": 1,
            "categories": [{"name": "News", "zhcn": "新闻", "urls": ["news.example"]}],
            "websites": [{"name": "YouTube", "zhcn": "油管", "urls": ["youtube.com"]}]})");
    }
    void TearDown() override
    {
        QAccessible::setActive(false);
        KeyboardTest::TearDown();
    }

    // Tabs once round from the focus, each stop's name; every stop is found by assistive technology.
    QStringList tabRound(qsizetype stops)
    {
        QStringList names;
        for (qsizetype stop = 0; stop < stops; ++stop) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            names.append(focusName());
            EXPECT_TRUE(reachableFromApplication(QApplication::focusWidget())) << names.back().toStdString();
        }
        return names;
    }
    // Tabs on until the stop of that name; fails with the stops passed when a round goes by without it.
    ::testing::AssertionResult tabTo(const QString& name)
    {
        QStringList passed;
        for (int stop = 0; stop < 40 && focusName() != name; ++stop) {
            passed.append(focusName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        if (focusName() == name)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no " << name.toStdString() << " among "
                                             << passed.join(QStringLiteral(" | ")).toStdString();
    }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    TempDir m_noApplications;
    ScopedEnv m_dataDirs{"XDG_DATA_DIRS", m_noApplications.str()};
};

TEST_P(BlocklistKeyboardTest, ABlocklistWithAWebsiteAndAnOwnDomainIsMadeWithTheKeyboardAlone)
{
    const BlocklistWalkCase& walk = GetParam();
    installTranslations(walk.locale);
    showSignedInAndActive();
    vc().sidebar()->rowView(0)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    auto* list = qobject_cast<BlocklistsViewController*>(vc().topPage());
    ASSERT_TRUE(list);
    ASSERT_EVENTUALLY(list->theTableView->model()->rowCount() > 0);
    EXPECT_EQ(tabRound(walk.listStops.size()), walk.listStops.mid(1) + walk.listStops.mid(0, 1));

    ASSERT_TRUE(tabTo(walk.listStops.at(4))); // New blocklist
    press(Qt::Key_Space);
    auto* editor = qobject_cast<EditListViewController*>(vc().topPage());
    ASSERT_TRUE(editor);
    ASSERT_EVENTUALLY(editor->isLoaded());
    // The name is where a new blocklist starts.
    EXPECT_EQ(QApplication::focusWidget(), editor->nameTextField.data());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Keys"));
    ASSERT_TRUE(tabTo(walk.appsTab)); // the tabs, one stop; an arrow selects Websites
    press(Qt::Key_Right);
    ASSERT_FALSE(editor->selectApp);
    EXPECT_EQ(focusName(), walk.websitesStops.at(0));
    EXPECT_EQ(tabRound(walk.websitesStops.size()), walk.websitesStops.mid(1) + walk.websitesStops.mid(0, 1));

    // An own domain, taken with Enter; the field is ready for the next one.
    ASSERT_TRUE(tabTo(walk.websitesStops.at(2)));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("mine.example"));
    press(Qt::Key_Return);
    EXPECT_EQ(editor->blocklist->customWebsites, std::vector<std::string>{"mine.example"});
    EXPECT_EQ(QApplication::focusWidget(), editor->addSiteTextField.data());
    // A catalogue category, marked with Space.
    ASSERT_TRUE(tabTo(walk.websitesStops.at(4)));
    press(Qt::Key_Space);

    // The full list shows it, and its content is read too; Escape closes it.
    ASSERT_TRUE(tabTo(walk.websitesStops.at(1)));
    press(Qt::Key_Space);
    ASSERT_EVENTUALLY(editor->fullBlocklist && QApplication::focusWidget() &&
                      editor->fullBlocklist->isAncestorOf(QApplication::focusWidget()));
    const FullBlocklistViewController& popover = *editor->fullBlocklist;
    QStringList popoverStops{focusName()};
    for (int stop = 0; stop < 2; ++stop) {
        press(Qt::Key_Tab);
        popoverStops.append(focusName());
        EXPECT_TRUE(reachableFromApplication(QApplication::focusWidget()));
    }
    const QString close = popover.closeButton->accessibleName();
    EXPECT_EQ(popoverStops, (QStringList{close, popover.fullListTableView->accessibleName(), close}));
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(popover.fullListTableView);
    QStringList cells;
    for (int i = 0; table && i < table->childCount(); ++i)
        cells.append(table->child(i)->text(QAccessible::Name));
    EXPECT_TRUE(cells.contains(QStringLiteral("news.example, mine.example")))
        << cells.join('|').toStdString();
    press(Qt::Key_Escape);
    ASSERT_EVENTUALLY(!editor->fullBlocklist);

    ASSERT_EVENTUALLY(QApplication::focusWidget() != nullptr);
    ASSERT_TRUE(tabTo(walk.websitesStops.at(12))); // Save
    press(Qt::Key_Space);
    const std::string folder = *User::current()->userFolder();
    ASSERT_EVENTUALLY(!BlocklistManager(folder, true).listBlocklists(false).empty());
    const auto stored = BlocklistManager(folder, true)
                            .getBlocklist(BlocklistManager(folder, true).listBlocklists(false)[0], false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Keys");
    EXPECT_EQ(stored->customWebsites, std::vector<std::string>{"mine.example"});
    ASSERT_EQ(stored->blockedWebsiteCategories.size(), 1u);
    EXPECT_EQ(stored->blockedWebsiteCategories[0]->name, "News");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, BlocklistKeyboardTest,
    // The list: the sidebar row, the top bar, the page's button and its list. The editor's Websites tab:
    // the tabs (one stop, read out as the selected tab) and the full list, the own domain and its button, the
    // catalogue's entries, then round through the window to the name and Save.
    ::testing::Values(
        BlocklistWalkCase{"English",
                          QLocale(QLocale::English, QLocale::UnitedStates),
                          {"Blocklist", "Language", "Account", "Account menu", "New blocklist", "Blocklists"},
                          {"Websites", "View full list", "Domain", "Add the domain", "News", "YouTube",
                           "Blocklist", "Language", "Account", "Account menu", "Back to the blocklists",
                           "Blocklist name", "Save"},
                          "Apps"},
        BlocklistWalkCase{"Chinese",
                          QLocale(QLocale::Chinese, QLocale::China),
                          {"屏蔽列表", "语言", "账户", "账户菜单", "新建屏蔽列表", "屏蔽列表"},
                          {"网站", "查看完整列表", "域名", "添加域名", "新闻", "油管", "屏蔽列表", "语言",
                           "账户", "账户菜单", "返回屏蔽列表", "屏蔽列表名称", "保存"},
                          "应用"}),
    [](const ::testing::TestParamInfo<BlocklistWalkCase>& info) { return std::string(info.param.name); });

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

struct SidebarTabsCase {
    const char* name;
    QLocale locale;
    QString home, blocklist;
};

class SidebarTabsTest : public KeyboardTest, public ::testing::WithParamInterface<SidebarTabsCase> {};

// A screen reader finds the sidebar's rows as the page tabs of a page tab list, the tab of the page shown
// selected, and nothing that reads as a check box; the selection follows the arrow keys, and a tab's press
// action shows its page.
TEST_P(SidebarTabsTest, TheRowsArePageTabsWhoseSelectionFollowsThePageShown)
{
    const SidebarTabsCase& tabs = GetParam();
    installTranslations(tabs.locale);
    showSignedInAndActive();

    QList<QAccessibleInterface*> lists;
    QStringList checkBoxes;
    const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 40)
            return;
        if (node->role() == QAccessible::PageTabList)
            lists.append(node);
        if (node->role() == QAccessible::CheckBox)
            checkBoxes.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(qApp), 0);
    EXPECT_FALSE(checkBoxes.contains(tabs.home) || checkBoxes.contains(tabs.blocklist))
        << checkBoxes.join(", ").toStdString();
    ASSERT_EQ(lists.size(), 1);
    QAccessibleInterface* list = lists.front();
    const auto tabStates = [&] {
        QStringList shown;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* tab = list->child(i);
            const QAccessible::State state = tab->state();
            shown.append(QStringLiteral("%1 %2 %3%4")
                             .arg(tab->role() == QAccessible::PageTab ? "tab" : "other",
                                  tab->text(QAccessible::Name), state.selected ? "selected" : "-",
                                  state.checked || state.checkable ? " checked" : ""));
            EXPECT_EQ(tab->childCount(), 0) << "the tab reads through its name alone";
            EXPECT_EQ(list->indexOfChild(tab), i);
        }
        return shown;
    };
    EXPECT_EQ(tabStates(), (QStringList{"tab " + tabs.home + " selected", "tab " + tabs.blocklist + " -"}));

    vc().sidebar()->rowView(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(topPageId(vc()), "Blocklists");
    EXPECT_EQ(tabStates(), (QStringList{"tab " + tabs.home + " -", "tab " + tabs.blocklist + " selected"}));
    EXPECT_TRUE(list->child(1)->state().focused);
    EXPECT_EQ(list->text(QAccessible::Name), tabs.blocklist);

    QAccessibleActionInterface* press = list->child(0)->actionInterface();
    ASSERT_TRUE(press);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(topPageId(vc()), "Home");
    EXPECT_EQ(tabStates(), (QStringList{"tab " + tabs.home + " selected", "tab " + tabs.blocklist + " -"}));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SidebarTabsTest,
    ::testing::Values(SidebarTabsCase{"English", QLocale(QLocale::English, QLocale::UnitedStates),
                                      QStringLiteral("Home"), QStringLiteral("Blocklist")},
                      SidebarTabsCase{"Chinese", QLocale(QLocale::Chinese, QLocale::China),
                                      QStringLiteral("首页"), QStringLiteral("屏蔽列表")}),
    [](const ::testing::TestParamInfo<SidebarTabsCase>& info) { return std::string(info.param.name); });

} // namespace
