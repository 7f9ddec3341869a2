// The blocklist pages in the real main window: the sidebar opens the list, and the helper's report that
// it downloaded blocklists reloads the list while it is on top.
#include "BlocklistPagesFixture.h"

#include "app/shell/AppServices.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/MainWindowNotices.h"
#include "app/shell/ViewController.h"
#include "screens/blocklists/BlocklistsViewController.h"
#include "screens/blocklists/EditListViewController.h"
#include "screens/common/UserDefaults.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace calmora {
namespace {

using BlocklistsInMainWindow = test::BlocklistPagesTest;

TEST_F(BlocklistsInMainWindow, TheSidebarOpensTheListAndTheHelpersReportReloadsIt)
{
    // Both marks are written before the window and its controller are built, so they are already
    // in place for anything that reads them during construction.
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    BtWindowController window({});
    auto* vc = new ViewController(AppServices{});
    window.setCentralWidget(vc);
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();

    // Selecting the row by code takes the same path as a choice in the sidebar; the cast below
    // gives null if another page came up on top.
    vc->tableView->selectRow(1);
    auto* list = qobject_cast<BlocklistsViewController*>(vc->topPage());
    ASSERT_TRUE(list);
    // The first load must be over before the spy is attached, or its signal could be mistaken for
    // the reload.
    ASSERT_TRUE(test::waitFor([&] { return list->theTableView->model()->rowCount() > 0; }));

    Blocklist downloaded("U-DOWN", "Downloaded");
    // Writing to the folder alone does not tell the page; the new list shows up only after the
    // notice below.
    BlocklistManager(userFolder(), false).saveBlocklist(downloaded);
    QSignalSpy shown(list, &BlocklistsViewController::blocklistsShown);
    makeMainWindowNotices()->blocklistsReloadBlocklists();
    ASSERT_TRUE(test::waitFor([&] { return shown.count() == 1; }));
    EXPECT_EQ(list->blocklists.back().name, "Downloaded");

    QTest::mouseClick(list->addButton, Qt::LeftButton);
    EXPECT_TRUE(qobject_cast<EditListViewController*>(vc->topPage()));
}

} // namespace
} // namespace calmora
