// The blocklist pages offscreen, on the real stores in a temporary base folder, with a folder of desktop
// entries as the installed applications and a listener on the helper's socket that records what it is told.
#include "BlocklistPagesFixture.h"

#include "app/controls/GreenButton.h"
#include "app/controls/StyleTextField.h"
#include "app/controls/WebsiteButton.h"
#include "app/style/Palette.h"
#include "app/style/Translations.h"
#include "records/SessionHistory.h"
#include "screens/blocklists/BlocklistsViewController.h"
#include "screens/blocklists/EditListOutline.h"
#include "screens/blocklists/EditListViewController.h"
#include "screens/blocklists/FullBlocklistViewController.h"
#include "support/Eventually.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace calmora {
namespace {

using test::waitFor;

// qobject_cast gives null when the page on top is of another class, so a caller can tell that
// navigation went elsewhere before it uses the pointer.
template <class Page>
Page* topPage(NSNavigationContainerController& host)
{
    return qobject_cast<Page*>(host.topViewController());
}

// The host shown as the active window, which the keyboard reaches.
bool showActive(QWidget& host)
{
    host.show();
    QApplication::setActiveWindow(&host);
    return QTest::qWaitForWindowActive(&host);
}

// Opens the list and waits until it has rows, since the page fills its table after it has been
// pushed. Rows appear even with no blocklists: the Exceptions heading and the exception list still
// make 2.
BlocklistsViewController* showList(NSNavigationContainerController& host)
{
    host.pushController(QStringLiteral("Blocklists"));
    auto* list = topPage<BlocklistsViewController>(host);
    EXPECT_TRUE(list);
    EXPECT_TRUE(waitFor([&] { return list->theTableView->model()->rowCount() > 0; }));
    return list;
}

EditListViewController* loadedEditor(NSNavigationContainerController& host)
{
    auto* editor = topPage<EditListViewController>(host);
    EXPECT_TRUE(editor);
    // EXPECT_TRUE does not stop the function, so the null check keeps the wait from using a
    // missing page. Callers must still test the result.
    EXPECT_TRUE(editor && waitFor([&] { return editor->isLoaded(); }));
    return editor;
}

// The navigation data carries the name of the blocklist to edit; empty data opens the editor for a
// new one.
EditListViewController* openEditor(NSNavigationContainerController& host, const NavigationData& data)
{
    host.pushController(QStringLiteral("EditList"), data);
    return loadedEditor(host);
}

// The listed blocklists fill the table from row 0, so a position in the vector is also the table
// row. A name that is not listed gives -1.
int rowOfBlocklist(const BlocklistsViewController& list, const std::string& name)
{
    for (std::size_t i = 0; i < list.blocklists.size(); ++i) {
        if (list.blocklists[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Reads the label in the row's cell widget, so it returns what the user sees and not the model's
// data. A row of -1 makes an invalid index, which has no widget, and the result is an empty text.
QString summaryShown(const BlocklistsViewController& list, int row)
{
    QWidget* cell = list.theTableView->indexWidget(list.theTableView->model()->index(row, 0));
    auto* summary = cell ? cell->findChild<QLabel*>(QStringLiteral("summary")) : nullptr;
    return summary ? summary->text() : QString();
}

int categoryNamed(const EditListViewController& editor, const std::string& name)
{
    for (std::size_t i = 0; i < editor.categories.size(); ++i) {
        if (editor.categories[i]->name == name)
            return static_cast<int>(i);
    }
    ADD_FAILURE() << "no category " << name;
    return -1;
}

// On a missing name it records a failure and returns a fresh AppInfo instead of null, so callers
// can read its fields without a check.
AppInfoPtr appNamed(const EditListViewController& editor, const std::string& name)
{
    for (const auto& category : editor.categories) {
        for (const auto& app : category->apps) {
            if (app->name == name)
                return app;
        }
    }
    ADD_FAILURE() << "no application " << name;
    return std::make_shared<AppInfo>();
}

// A click with the mouse in the middle of a category row, away from its mark.
void clickCategoryRow(EditListViewController& editor, int category)
{
    QWidget* cell = editor.categoryCell(category);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
}

// Finds the application by name, turns its category and position into a model index and clicks the
// middle of the row on the viewport, whose coordinates visualRect uses. The category has to be
// expanded first: a row inside a closed one has no rectangle, and the assertion then names it.
void clickApplicationRow(EditListViewController& editor, const std::string& name)
{
    auto* model = editor.outlineModel();
    for (int c = 0; c < static_cast<int>(editor.categories.size()); ++c) {
        const auto& apps = editor.categories[static_cast<std::size_t>(c)]->apps;
        for (int a = 0; a < static_cast<int>(apps.size()); ++a) {
            if (apps[static_cast<std::size_t>(a)]->name != name)
                continue;
            const QRect row = editor.outlineView->visualRect(model->applicationIndex(c, a));
            ASSERT_TRUE(row.isValid()) << name << " is not shown";
            QTest::mouseClick(editor.outlineView->viewport(), Qt::LeftButton, {}, row.center());
            return;
        }
    }
    ADD_FAILURE() << "no application " << name;
}

QToolButton* categoryMark(EditListViewController& editor, int category)
{
    QWidget* cell = editor.categoryCell(category);
    return cell ? cell->findChild<QToolButton*>(QStringLiteral("check")) : nullptr;
}

// A hidden label counts as no count, whatever text it still holds, so a category without marks
// reads as an empty text.
QString categoryCount(EditListViewController& editor, int category)
{
    QWidget* cell = editor.categoryCell(category);
    auto* count = cell ? cell->findChild<QLabel*>(QStringLiteral("count")) : nullptr;
    return count && !count->isHidden() ? count->text() : QString();
}

// The editor's row of tabs, Apps and Websites.
QTabBar* tabsOf(const EditListViewController& editor)
{
    return editor.findChild<QTabBar*>();
}

// A button of the Websites tab by its catalogue name or, for an own domain, what it is read out as.
WebsiteButton* websiteButton(EditListViewController& editor, const QString& name)
{
    // Only visible buttons count, so the host has to be shown and the Websites tab open; otherwise
    // this returns null even for a name that exists.
    for (auto* button : editor.websitesView->findChildren<WebsiteButton*>()) {
        if (button->isVisible() && (button->objectName() == name || button->accessibleName() == name))
            return button;
    }
    return nullptr;
}

std::vector<std::string> appNames(const AppCategory& category)
{
    std::vector<std::string> names;
    for (const auto& app : category.apps)
        names.push_back(app->name);
    return names;
}

// Returns null for a category the stored blocklist does not contain, so tests assert the pointer
// before they read block or apps.
AppCategoryPtr storedCategory(const Blocklist& blocklist, const std::string& name)
{
    for (const auto& category : blocklist.blockedAppCategories) {
        if (category->name == name)
            return category;
    }
    return nullptr;
}

// Types as a keyboard would, letters beyond ASCII included.
void type(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        // keyClicks presses keys that it derives from plain character codes. Other characters,
        // such as those in 键盘, are sent as an unknown key that carries the text itself, which is
        // what a text field inserts.
        if (c.unicode() < 0x80) {
            QTest::keyClicks(field, QString(c));
        } else {
            QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

void addDomain(EditListViewController& editor, const QString& typed)
{
    ASSERT_TRUE(editor.addSiteTextField);
    // A refused domain stays in the field, so it is cleared first; without this, localhost from an
    // earlier attempt would run together with the next domain.
    editor.addSiteTextField->clear();
    type(editor.addSiteTextField, typed);
    QTest::mouseClick(editor.addSiteButton, Qt::LeftButton);
}

// Clicks Save and returns the success flag from saveFinished. The spy is connected before the
// click so that the signal cannot be missed. A timeout also gives false, so a test of a failing
// save needs a second sign, such as the error message, that the save really ended.
bool save(EditListViewController& editor)
{
    QSignalSpy finished(&editor, &EditListViewController::saveFinished);
    QTest::mouseClick(editor.saveButton, Qt::LeftButton);
    if (!waitFor([&] { return finished.count() == 1; }))
        return false;
    return finished.at(0).at(0).toBool();
}

using BlocklistPages = test::BlocklistPagesTest;

TEST_F(BlocklistPages, ANewBlocklistIsStoredReachesTheHelperAndOpensWithItsMarks)
{
    test::HelperListener listener;
    ASSERT_TRUE(listener.resumed);
    test::RecordingHost host;
    host.show();
    auto* list = showList(host);
    // The two applications, Arcade and Chess, come from the blocked Games category; the three
    // sites are two addresses of Video and one of Reddit.
    EXPECT_EQ(summaryShown(*list, rowOfBlocklist(*list, "Study")), QStringLiteral("2 apps 3 sites"));

    QTest::mouseClick(list->addButton, Qt::LeftButton);
    auto* editor = loadedEditor(host);
    ASSERT_TRUE(editor && editor->blocklist);
    EXPECT_TRUE(editor->nameTextField->text().isEmpty());
    // Without a name the page keeps Save disabled. The colour is checked as well because it is a
    // property of its own, apart from the enabled state.
    EXPECT_FALSE(editor->saveButton->isEnabled());
    EXPECT_EQ(editor->saveButton->backgroundColor(), Palette::disabledGreen());
    QTest::keyClicks(editor->nameTextField, QStringLiteral("Evening"));
    EXPECT_TRUE(editor->saveButton->isEnabled());
    EXPECT_EQ(editor->saveButton->backgroundColor(), Palette::green());

    // Two applications of a category, marked on their rows.
    const int productivity = categoryNamed(*editor, "Productivity");
    // The click on the row expands the category and marks nothing, so the count of 2 below comes
    // from the two application rows.
    clickCategoryRow(*editor, productivity);
    ASSERT_TRUE(editor->outlineView->isExpanded(editor->outlineModel()->categoryIndex(productivity)));
    EXPECT_EQ(
        editor->categoryCell(productivity)->findChild<QLabel*>(QStringLiteral("chevron"))->property("image"),
        QStringLiteral("chevron-up"));
    clickApplicationRow(*editor, "Writer");
    clickApplicationRow(*editor, "Mail");
    EXPECT_EQ(categoryCount(*editor, productivity), QStringLiteral("2"));
    // A whole category, marked with its category's mark.
    const int games = categoryNamed(*editor, "Games");
    QTest::mouseClick(categoryMark(*editor, games), Qt::LeftButton);
    EXPECT_EQ(categoryCount(*editor, games), QStringLiteral("2"));

    // A single website and an own domain on the Websites tab.
    QTest::mouseClick(tabsOf(*editor), Qt::LeftButton, {}, tabsOf(*editor)->tabRect(1).center());
    // selectApp is true while the Apps tab is showing, so this proves that the click on the second
    // tab switched the page before website buttons are looked up.
    ASSERT_FALSE(editor->selectApp);
    ASSERT_TRUE(websiteButton(*editor, QStringLiteral("Reddit")));
    QTest::mouseClick(websiteButton(*editor, QStringLiteral("Reddit")), Qt::LeftButton);
    addDomain(*editor, QStringLiteral("news.example.org"));
    EXPECT_EQ(editor->blocklist->customWebsites, std::vector<std::string>{"news.example.org"});

    ASSERT_TRUE(save(*editor));
    const std::string uuid = editor->blocklist->uuid;
    // A successful save shows one message box and sends no text through showMessage, which is
    // where a failed save puts its error.
    EXPECT_EQ(host.messageBoxes, 1);
    EXPECT_TRUE(host.messages.isEmpty());
    // The request reaches the listener through a socket, apart from the page's own work, so the
    // recorded list is polled rather than read once. An exact match with one uuid also rules out a
    // doubled reload.
    EXPECT_TRUE(
        test::eventually([&] { return listener.helper->reloaded() == std::vector<std::string>{uuid}; }));

    // The local variable hides the inherited stored function from its own initialiser on, which is
    // why the call is qualified.
    const BlocklistPtr stored = test::BlocklistPagesTest::stored(uuid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Evening");
    ASSERT_TRUE(storedCategory(*stored, "Games"));
    // Marking the whole category is stored as a category block, so block is true. Productivity is
    // marked in part: block stays false and its apps hold just the marked ones, in order of name
    // and not in the order they were clicked.
    EXPECT_TRUE(storedCategory(*stored, "Games")->block);
    ASSERT_TRUE(storedCategory(*stored, "Productivity"));
    EXPECT_FALSE(storedCategory(*stored, "Productivity")->block);
    EXPECT_EQ(appNames(*storedCategory(*stored, "Productivity")),
              (std::vector<std::string>{"Mail", "Writer"}));
    ASSERT_EQ(stored->blockedWebsites.size(), 1u);
    EXPECT_EQ(stored->blockedWebsites[0]->name, "Reddit");
    EXPECT_EQ(stored->customWebsites, std::vector<std::string>{"news.example.org"});

    // Back on the list, the new blocklist shows its counts; opened again, it shows the same marks.
    QSignalSpy shown(list, &BlocklistsViewController::blocklistsShown);
    // Going back makes the existing list page load again. The spy was created before the click so
    // that a quick reload is still counted.
    QTest::mouseClick(editor->backButton, Qt::LeftButton);
    ASSERT_EQ(topPage<BlocklistsViewController>(host), list);
    ASSERT_TRUE(waitFor([&] { return shown.count() > 0; }));
    const int row = rowOfBlocklist(*list, "Evening");
    ASSERT_GE(row, 0);
    // Four applications: Writer and Mail one by one, Arcade and Chess through Games. Two sites:
    // reddit.com and the own domain.
    EXPECT_EQ(summaryShown(*list, row), QStringLiteral("4 apps 2 sites"));

    list->clickRow(row);
    auto* reopened = loadedEditor(host);
    ASSERT_TRUE(reopened && reopened->blocklist);
    EXPECT_EQ(reopened->blocklist->uuid, uuid);
    EXPECT_EQ(reopened->nameTextField->text(), QStringLiteral("Evening"));
    EXPECT_TRUE(appNamed(*reopened, "Writer")->block);
    EXPECT_TRUE(appNamed(*reopened, "Mail")->block);
    EXPECT_FALSE(appNamed(*reopened, "Sheets")->block);
    EXPECT_TRUE(categoryMark(*reopened, categoryNamed(*reopened, "Games"))->isChecked());
    EXPECT_EQ(categoryCount(*reopened, categoryNamed(*reopened, "Games")), QStringLiteral("2"));
    reopened->tabWebsitesClicked();
    ASSERT_TRUE(websiteButton(*reopened, QStringLiteral("Reddit")));
    EXPECT_TRUE(websiteButton(*reopened, QStringLiteral("Reddit"))->isChecked());
    EXPECT_FALSE(websiteButton(*reopened, QStringLiteral("YouTube"))->isChecked());
    EXPECT_TRUE(websiteButton(*reopened, QStringLiteral("Remove news.example.org")));
}

TEST_F(BlocklistPages, TheExceptionListEditsTheSameWayAndKeepsItsName)
{
    test::HelperListener listener;
    ASSERT_TRUE(listener.resumed);
    test::RecordingHost host;
    host.show();
    auto* list = showList(host);
    // The exception list sits below the listed blocklists and the Exceptions heading. With Study
    // as the one listed blocklist this is row 2, and it stays valid because the test adds no
    // blocklist.
    const int exceptionRow = static_cast<int>(list->blocklists.size()) + 1;
    // One application, Notes, and two sites: learn.example from the Learning category and
    // docs.example as an own domain.
    EXPECT_EQ(summaryShown(*list, exceptionRow), QStringLiteral("1 app 2 sites"));

    list->clickRow(exceptionRow);
    auto* editor = loadedEditor(host);
    ASSERT_TRUE(editor && editor->blocklist);
    EXPECT_EQ(editor->blocklist->uuid, "exceptionlist");
    EXPECT_FALSE(editor->nameTextField->isEnabled());
    EXPECT_EQ(editor->nameTextField->text(), QStringLiteral("Exception List"));
    EXPECT_TRUE(editor->saveButton->isEnabled());
    // The built-in entry gives Utilities with block false and Notes in its list: the category as a
    // whole is not blocked, but a listed application is still marked.
    EXPECT_TRUE(appNamed(*editor, "Notes")->block);

    const int social = categoryNamed(*editor, "Social Networking");
    clickCategoryRow(*editor, social);
    clickApplicationRow(*editor, "Chat");
    ASSERT_TRUE(save(*editor));
    EXPECT_TRUE(test::eventually(
        [&] { return listener.helper->reloaded() == std::vector<std::string>{"exceptionlist"}; }));
    const BlocklistPtr stored = test::BlocklistPagesTest::stored("exceptionlist");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Exception List");
    EXPECT_EQ(stored->customWebsites, std::vector<std::string>{"docs.example"});

    QSignalSpy shown(list, &BlocklistsViewController::blocklistsShown);
    editor->backButtonClicked();
    ASSERT_TRUE(waitFor([&] { return shown.count() > 0; }));
    EXPECT_EQ(summaryShown(*list, exceptionRow), QStringLiteral("2 apps 2 sites"));
    EXPECT_EQ(list->exceptionlist.numBlockedApps, 2);
}

TEST_F(BlocklistPages, BuiltinBlocklistsKeepTheirNamesAndNamesOfOthersAreRefused)
{
    test::RecordingHost host;
    for (const char* name : {"Study", "Exception List"}) {
        auto* editor = openEditor(host, QString::fromLatin1(name));
        ASSERT_TRUE(editor && editor->blocklist) << name;
        EXPECT_FALSE(editor->nameTextField->isEnabled()) << name;
        EXPECT_TRUE(editor->isNameFixed()) << name;
        host.pop();
    }

    auto* editor = openEditor(host, {});
    ASSERT_TRUE(editor && editor->nameTextField);
    EXPECT_TRUE(editor->nameTextField->isEnabled());
    // Hides the free function type inside this test. It replaces the whole name and reports
    // whether Save accepts it; clearing first keeps the names from running together.
    const auto type = [&](const QString& name) {
        editor->nameTextField->clear();
        QTest::keyClicks(editor->nameTextField, name);
        return editor->saveButton->isEnabled();
    };
    EXPECT_FALSE(type(QStringLiteral("Exception List")));
    EXPECT_EQ(editor->nameProblemLabel->text(), QStringLiteral("This name belongs to the exception list."));
    EXPECT_FALSE(type(QStringLiteral("Study")));
    EXPECT_EQ(editor->nameProblemLabel->text(), QStringLiteral("Another blocklist already has this name."));
    EXPECT_TRUE(editor->nameProblemLabel->isVisibleTo(editor));
    // Typed letter by letter, the text passes through Study, which is refused, before it becomes a
    // free name. Save and the message therefore have to follow each change, not just the first.
    EXPECT_TRUE(type(QStringLiteral("Study hard")));
    EXPECT_FALSE(editor->nameProblemLabel->isVisibleTo(editor));
}

TEST_F(BlocklistPages, AFailedSaveShowsAnErrorAndNeverTheSavedMessage)
{
    test::HelperListener listener;
    ASSERT_TRUE(listener.resumed);
    test::RecordingHost host;
    auto* editor = openEditor(host, {});
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->nameTextField, QStringLiteral("Mine"));

    // The user folder cannot hold a store: a file stands in its place.
    std::filesystem::remove_all(userFolder());
    test::writeFile(userFolder(), "not a folder");
    EXPECT_FALSE(save(*editor));
    // Nobody signed in: nowhere to store it.
    User::current()->logout();
    EXPECT_FALSE(save(*editor));

    EXPECT_EQ(host.messageBoxes, 0);
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.messages[0], QStringLiteral("Your blocklist could not be saved. Please try again."));
    // The helper is told to reload only after something has been stored, so neither attempt may
    // reach it.
    EXPECT_TRUE(listener.helper->reloaded().empty());
}

TEST_F(BlocklistPages, AClearedNameDisablesSaveAndIsNeverStored)
{
    BlocklistManager(userFolder(), false).saveBlocklist(Blocklist("U-WORK", "Work"));
    test::RecordingHost host;
    host.show();
    // Runs once for a stored blocklist and once for a new one, as the two start with different
    // names in the field and the rule must hold in both.
    for (const NavigationData& opened : {NavigationData(QStringLiteral("Work")), NavigationData()}) {
        auto* editor = openEditor(host, opened);
        ASSERT_TRUE(editor && editor->blocklist);
        // Empty navigation data has no text. The new blocklist needs a name typed first, so that
        // clearing it is a real change from enabled to disabled.
        if (!opened.text())
            QTest::keyClicks(editor->nameTextField, QStringLiteral("Mine"));
        ASSERT_TRUE(editor->saveButton->isEnabled());
        editor->nameClearButton->trigger();
        EXPECT_TRUE(editor->nameTextField->text().isEmpty());
        EXPECT_FALSE(editor->saveButton->isEnabled());
        EXPECT_EQ(editor->saveButton->backgroundColor(), Palette::disabledGreen());
        // Even asked directly, the page stores no blocklist without a name.
        QSignalSpy finished(editor, &EditListViewController::saveFinished);
        editor->saveBlocklist();
        // wait returns false when no signal arrives within 300 ms, so the page neither saved nor
        // reported a failed save.
        EXPECT_FALSE(finished.wait(300));
        // Typing again brings the button back.
        QTest::keyClicks(editor->nameTextField, QStringLiteral("W"));
        EXPECT_TRUE(editor->saveButton->isEnabled());
        host.pop();
    }
    // The built-in Study does not appear with the false argument, so the list shows just what was
    // written to the user's store: the earlier Work, and nothing from the new page.
    EXPECT_EQ(BlocklistManager(userFolder(), true).listBlocklists(false), std::vector<std::string>{"U-WORK"});
    EXPECT_EQ(stored("U-WORK")->name, "Work");
}

TEST_F(BlocklistPages, TheExceptionListKeepsItsNameWithoutABuiltinEntry)
{
    test::HelperListener listener;
    ASSERT_TRUE(listener.resumed);
    // Replaces the built-in file before the host exists, so the page finds no entry for the
    // exception list and has to supply the uuid and the name by itself.
    test::writeFile(std::filesystem::path(BtConfig::appSupportDirectory()) / "blocklists.json",
                    R"({"version": 1, "blocklists": []})");
    test::RecordingHost host;
    auto* editor = openEditor(host, QStringLiteral("Exception List"));
    ASSERT_TRUE(editor && editor->blocklist);
    EXPECT_EQ(editor->nameTextField->text(), QStringLiteral("Exception List"));
    EXPECT_FALSE(editor->nameTextField->isEnabled());
    EXPECT_TRUE(editor->saveButton->isEnabled());
    ASSERT_TRUE(save(*editor));
    ASSERT_TRUE(stored("exceptionlist"));
    EXPECT_EQ(stored("exceptionlist")->name, "Exception List");
}

TEST_F(BlocklistPages, ASaveInFlightTakesNoSecondOneAndALaterSaveUpdates)
{
    test::HelperListener listener;
    ASSERT_TRUE(listener.resumed);
    test::RecordingHost host;
    host.show();
    auto* editor = openEditor(host, {});
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->nameTextField, QStringLiteral("Evening"));
    QSignalSpy finished(editor, &EditListViewController::saveFinished);
    QTest::mouseClick(editor->saveButton, Qt::LeftButton);
    // The second click follows at once, before the first save has been reported; the page has to
    // ignore it and not queue it.
    QTest::mouseClick(editor->saveButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished.count() >= 1; }));
    EXPECT_FALSE(finished.wait(500)); // no second save
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(host.messageBoxes, 1);

    // Appends to the name still in the field, which makes Evening reading. The same editor saves
    // again under the same uuid, so the stored blocklist is changed.
    QTest::keyClicks(editor->nameTextField, QStringLiteral(" reading"));
    ASSERT_TRUE(save(*editor));
    EXPECT_EQ(stored(editor->blocklist->uuid)->name, "Evening reading");
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(BlocklistPages, BuiltinNamesShowInTheInterfaceLanguageAndAreStoredUnchanged)
{
    test::writeFile(
        std::filesystem::path(BtConfig::appSupportDirectory()) / "blocklists.json",
        R"({"version": 1, "blocklists": [{"uuid": "B-DEEP", "name": "Deep Work", "customWebsites": ["a.example"]}]})");
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    test::RecordingHost host;
    auto* list = showList(host);
    const int row = rowOfBlocklist(*list, "Deep Work");
    ASSERT_GE(row, 0);
    const auto shownName = [&](int shown) {
        QWidget* cell = list->theTableView->indexWidget(list->theTableView->model()->index(shown, 0));
        auto* name = cell ? cell->findChild<QLabel*>(QStringLiteral("name")) : nullptr;
        return name ? name->text() : QString();
    };
    EXPECT_EQ(shownName(row), QStringLiteral("深度工作"));
    // The model's own text has to be translated as well as the label; it goes on after the name,
    // so its start is compared.
    EXPECT_TRUE(
        list->theTableView->model()->index(row, 0).data().toString().startsWith(QStringLiteral("深度工作")));
    EXPECT_EQ(shownName(static_cast<int>(list->blocklists.size()) + 1), QStringLiteral("例外列表"));

    list->clickRow(row);
    auto* editor = loadedEditor(host);
    ASSERT_TRUE(editor && editor->blocklist);
    EXPECT_EQ(editor->nameTextField->text(), QStringLiteral("深度工作"));
    ASSERT_TRUE(save(*editor));
    // The field held the translated text at the time of the save. Storing that would rename the
    // blocklist with the interface language, so the original name has to survive.
    EXPECT_EQ(stored("B-DEEP")->name, "Deep Work");
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(BlocklistPages, OwnDomainsAreCheckedAddedAndRemoved)
{
    test::RecordingHost host;
    host.show();
    auto* editor = openEditor(host, QStringLiteral("Study"));
    ASSERT_TRUE(editor && editor->blocklist);
    editor->tabWebsitesClicked();

    addDomain(*editor, QStringLiteral("localhost"));
    EXPECT_TRUE(editor->blocklist->customWebsites.empty());
    EXPECT_EQ(editor->addSiteTextField->text(), QStringLiteral("localhost")); // kept for correcting
    EXPECT_EQ(editor->addSiteProblemLabel->text(),
              QStringLiteral("A domain needs a dot, such as example.com."));
    EXPECT_TRUE(editor->addSiteProblemLabel->isVisibleTo(editor));
    QTest::keyClicks(editor->addSiteTextField, QStringLiteral(".org"));
    EXPECT_FALSE(editor->addSiteProblemLabel->isVisibleTo(editor)); // typing clears the message

    addDomain(*editor, QStringLiteral("  Bücher.de  "));
    addDomain(*editor, QStringLiteral("Example.org"));
    addDomain(*editor, QStringLiteral("example.org")); // differs in case only: a second entry
    addDomain(*editor, QStringLiteral("example.org")); // the same again: not added
    // The first entry was trimmed and turned into its ASCII form: Bücher.de becomes
    // xn--bcher-kva.de. The plain ASCII name keeps its capital, which is why Example.org and
    // example.org count as two.
    EXPECT_EQ(editor->blocklist->customWebsites,
              (std::vector<std::string>{"xn--bcher-kva.de", "Example.org", "example.org"}));
    EXPECT_TRUE(editor->addSiteTextField->text().isEmpty());
    // Counts the rows used by own domains, not the domains. A row takes three: 3 domains need 1
    // row, the fourth starts a second, and removing one brings it back to 1.
    const auto customRows = [&] {
        return std::count_if(editor->websiteRows.begin(), editor->websiteRows.end(),
                             [](const WebsiteRow& row) { return row.type == RowType::Custom; });
    };
    EXPECT_EQ(customRows(), 1);
    addDomain(*editor, QStringLiteral("*.four.example"));
    EXPECT_EQ(customRows(), 2);
    EXPECT_TRUE(websiteButton(*editor, QStringLiteral("Remove *.four.example")));

    // A click on a domain removes it.
    QTest::mouseClick(websiteButton(*editor, QStringLiteral("Remove Example.org")), Qt::LeftButton);
    EXPECT_EQ(editor->blocklist->customWebsites,
              (std::vector<std::string>{"xn--bcher-kva.de", "example.org", "*.four.example"}));
    EXPECT_EQ(customRows(), 1);
    EXPECT_FALSE(websiteButton(*editor, QStringLiteral("Remove Example.org")));
}

TEST_F(BlocklistPages, CategoryMarksAndWholeCategories)
{
    test::RecordingHost host;
    host.show();
    auto* editor = openEditor(host, {});
    ASSERT_TRUE(editor);
    // The categories, below the name row and the tab row.
    auto* model = editor->outlineModel();
    ASSERT_EQ(model->rowCount(), static_cast<int>(editor->categories.size()));
    // The height is taken from the rectangle on screen, so it is 0 for a row in a closed category;
    // the application row is measured after its category has been opened.
    const auto height = [&](const QModelIndex& index) {
        return editor->outlineView->visualRect(index).height();
    };
    EXPECT_EQ(editor->nameTextField->parentWidget()->height(), 78);
    EXPECT_EQ(tabsOf(*editor)->window(), editor->window());
    EXPECT_EQ(height(model->categoryIndex(0)), 56);
    QTest::keyClicks(editor->nameTextField, QStringLiteral("Office"));
    const int productivity = categoryNamed(*editor, "Productivity");
    clickCategoryRow(*editor, productivity);
    EXPECT_EQ(height(model->applicationIndex(productivity, 0)), 56);
    clickApplicationRow(*editor, "Sheets");
    // The mark is on as soon as one of the three applications is marked; the count beside it tells
    // a partial mark from a full one.
    EXPECT_TRUE(categoryMark(*editor, productivity)->isChecked());
    EXPECT_EQ(categoryCount(*editor, productivity), QStringLiteral("1"));
    QTest::mouseClick(categoryMark(*editor, productivity),
                      Qt::LeftButton); // a partly marked category: all off
    EXPECT_FALSE(categoryMark(*editor, productivity)->isChecked());
    EXPECT_EQ(categoryCount(*editor, productivity), QString());
    EXPECT_FALSE(appNamed(*editor, "Sheets")->block);
    QTest::mouseClick(categoryMark(*editor, productivity), Qt::LeftButton); // and all on
    EXPECT_EQ(categoryCount(*editor, productivity), QStringLiteral("3"));
    clickCategoryRow(*editor, productivity); // closes again
    EXPECT_FALSE(editor->outlineView->isExpanded(editor->outlineModel()->categoryIndex(productivity)));
    ASSERT_TRUE(save(*editor));
    auto stored = test::BlocklistPagesTest::stored(editor->blocklist->uuid);
    ASSERT_TRUE(stored && storedCategory(*stored, "Productivity"));
    EXPECT_TRUE(storedCategory(*stored, "Productivity")->block);
    host.pop();

    // A blocklist that blocks a whole category: one application unmarked is saved as single ones, while
    // the full list keeps listing the whole category.
    editor = openEditor(host, QStringLiteral("Study"));
    ASSERT_TRUE(editor);
    const int games = categoryNamed(*editor, "Games");
    EXPECT_EQ(categoryCount(*editor, games), QStringLiteral("2"));
    clickCategoryRow(*editor, games);
    clickApplicationRow(*editor, "Arcade");
    EXPECT_EQ(categoryCount(*editor, games), QStringLiteral("1"));
    editor->showFullBlocklist();
    ASSERT_TRUE(editor->fullBlocklist);
    std::vector<std::string> listed;
    for (const auto& app : editor->fullBlocklist->fullListApps)
        listed.push_back(app->name);
    EXPECT_EQ(listed, (std::vector<std::string>{"Arcade", "Chess"}));
    // Categories come first with all their addresses, then single websites: Video gives two,
    // Reddit one.
    EXPECT_EQ(editor->fullBlocklist->fullListWebsites,
              (std::vector<std::string>{"video.example", "clips.example", "reddit.com"}));
    // Two applications and three sites take 4 rows together with the headings, so one row can hold
    // several entries.
    EXPECT_EQ(editor->fullBlocklist->model()->rowCount(), 4);
    EXPECT_EQ(editor->fullBlocklist->model()->titlesOf(0), QStringList{QStringLiteral("Blocked Apps")});
    editor->fullBlocklist->closeButtonClicked();
    EXPECT_TRUE(waitFor([&] { return !editor->fullBlocklist; }));

    ASSERT_TRUE(save(*editor));
    stored = test::BlocklistPagesTest::stored(editor->blocklist->uuid);
    ASSERT_TRUE(stored && storedCategory(*stored, "Games"));
    // With one application unmarked, the block becomes a plain list: block is false and Chess is
    // the one name left.
    EXPECT_FALSE(storedCategory(*stored, "Games")->block);
    EXPECT_EQ(appNames(*storedCategory(*stored, "Games")), std::vector<std::string>{"Chess"});
}

TEST_F(BlocklistPages, TheWebsitesTabShowsCatalogueMarksInTheInterfaceLanguage)
{
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    test::RecordingHost host;
    host.show();
    auto* editor = openEditor(host, QStringLiteral("Study"));
    ASSERT_TRUE(editor);
    // A QPointer turns null if the tab bar is deleted, so a rebuilt tab row is noticed even if the
    // new one were at the old address.
    QPointer<QTabBar> tabs = tabsOf(*editor);
    editor->tabAppsClicked(); // the tab shown: nothing is rebuilt
    EXPECT_EQ(tabsOf(*editor), tabs);

    editor->tabWebsitesClicked();
    EXPECT_TRUE(editor->websitesView->isVisibleTo(editor));
    EXPECT_FALSE(editor->outlineView->isVisibleTo(editor));
    EXPECT_EQ(tabsOf(*editor), tabs); // the tab row stays; its selection follows
    EXPECT_EQ(tabsOf(*editor)->currentIndex(), 1);
    // Buttons are looked up by object name, the catalogue's English name, so the lookup works in
    // Chinese too; the label and the accessible name carry the translation.
    WebsiteButton* social = websiteButton(*editor, QStringLiteral("Social Networks"));
    WebsiteButton* learning = websiteButton(*editor, QStringLiteral("Learning"));
    WebsiteButton* video = websiteButton(*editor, QStringLiteral("Video"));
    ASSERT_TRUE(social && learning && video);
    EXPECT_EQ(social->nTitleView()->text(), QStringLiteral("社交网络"));
    EXPECT_EQ(social->accessibleName(), QStringLiteral("社交网络")); // read out as shown
    EXPECT_EQ(learning->nTitleView()->text(), QStringLiteral("Learning"));
    EXPECT_TRUE(video->isChecked()); // the blocklist's category

    QTest::mouseClick(social, Qt::LeftButton);
    EXPECT_TRUE(editor->websiteCategories[0]->block);
    QTest::mouseClick(social, Qt::LeftButton);
    EXPECT_FALSE(editor->websiteCategories[0]->block);

    // Row clicks belong to the Apps tab.
    editor->clickRow(editor->outlineView, 2);
    EXPECT_FALSE(editor->selectApp);
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Every node under `node` in assistive technology's tree of a window, as a screen reader walks it.
void collectAccessible(QAccessibleInterface* node, QList<QAccessibleInterface*>& found, int depth = 0)
{
    // A child can be null, and the depth limit ends the walk even if a tree should refer back to
    // itself. Each node is appended before its children, so the result is in reading order.
    if (!node || depth > 40)
        return;
    found.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        collectAccessible(node->child(i), found, depth + 1);
}

struct TabsCase {
    const char* name;
    QLocale locale;
    QString apps, websites;
};

class EditorTabs : public test::BlocklistPagesTest, public ::testing::WithParamInterface<TabsCase> {
protected:
    void TearDown() override
    {
        // Put back here and not at the end of the test, so that it also happens when an assertion
        // ends the test early.
        installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
        test::BlocklistPagesTest::TearDown();
    }
};

TEST_P(EditorTabs, AreAPageTabListWhoseSelectionTheKeyboardMoves)
{
    installTranslations(GetParam().locale);
    test::RecordingHost host;
    // The test follows the keyboard through focusWidget, which needs an active window to have a
    // widget to report.
    ASSERT_TRUE(showActive(host));
    auto* editor = openEditor(host, {});
    ASSERT_TRUE(editor);

    QList<QAccessibleInterface*> nodes;
    collectAccessible(QAccessible::queryAccessibleInterface(&host), nodes);
    QList<QAccessibleInterface*> lists;
    for (QAccessibleInterface* node : nodes) {
        if (node->role() == QAccessible::PageTabList)
            lists.append(node);
        const QString name = node->text(QAccessible::Name);
        EXPECT_FALSE(node->role() == QAccessible::CheckBox &&
                     (name == GetParam().apps || name == GetParam().websites))
            << name.toStdString();
    }
    ASSERT_EQ(lists.size(), 1);
    QAccessibleInterface* tabs = lists.front();
    // Gives one text per tab from its role, name and state, such as "tab Apps selected", so a
    // failure shows the whole row. It reads the live tree, so calling it again shows the new
    // state.
    const auto tabStates = [&] {
        QStringList shown;
        for (int i = 0; i < tabs->childCount(); ++i) {
            QAccessibleInterface* tab = tabs->child(i);
            shown.append(QStringLiteral("%1 %2 %3")
                             .arg(tab->role() == QAccessible::PageTab ? "tab" : "other",
                                  tab->text(QAccessible::Name), tab->state().selected ? "selected" : "-"));
        }
        return shown;
    };
    EXPECT_EQ(tabStates(),
              (QStringList{"tab " + GetParam().apps + " selected", "tab " + GetParam().websites + " -"}));

    // Tab goes from the name over Save to the tabs, an arrow to Websites, Tab on into its page.
    editor->nameTextField->setFocus(Qt::TabFocusReason);
    // Typing a name enables Save; a disabled button takes no focus, and Tab would then go past it
    // to the tabs.
    QTest::keyClicks(editor->nameTextField, QStringLiteral("Keys"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor->saveButton.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tabsOf(*editor));
    // The arrow key both moves the selection and switches the page, with no click or Enter in
    // between.
    QTest::keyClick(tabsOf(*editor), Qt::Key_Right);
    EXPECT_FALSE(editor->selectApp);
    EXPECT_EQ(tabStates(),
              (QStringList{"tab " + GetParam().apps + " -", "tab " + GetParam().websites + " selected"}));
    ASSERT_TRUE(editor->addSiteTextField);
    EXPECT_TRUE(editor->addSiteTextField->isVisible());
    EXPECT_FALSE(editor->outlineView->isVisible());
    // The button for the full list comes between the tabs and the page's content, so a second Tab
    // is needed to reach the domain field.
    QTest::keyClick(tabsOf(*editor), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor->fullListButton.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor->addSiteTextField.data());

    // Back on the tabs, the other arrow returns to Apps.
    tabsOf(*editor)->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(tabsOf(*editor), Qt::Key_Left);
    EXPECT_TRUE(editor->selectApp);
    EXPECT_TRUE(editor->outlineView->isVisible());
    EXPECT_EQ(tabStates(),
              (QStringList{"tab " + GetParam().apps + " selected", "tab " + GetParam().websites + " -"}));
}

// The last argument turns each case into a readable suffix, English or Chinese, in place of a
// number. GoogleTest accepts only ASCII letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Languages, EditorTabs,
    ::testing::Values(TabsCase{"English", QLocale(QLocale::English, QLocale::UnitedStates),
                               QStringLiteral("Apps"), QStringLiteral("Websites")},
                      TabsCase{"Chinese", QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("应用"),
                               QStringLiteral("网站")}),
    [](const ::testing::TestParamInfo<TabsCase>& info) { return std::string(info.param.name); });

// A screen reader reads the list of blocklists as a list of its rows, each by the name and summary it
// shows: no table, and none of the table's hidden header cells. The row the keyboard is on has the focus.
TEST_F(BlocklistPages, TheListReadsAsItsRowsByTheirNamesAlone)
{
    test::RecordingHost host;
    ASSERT_TRUE(showActive(host));
    auto* list = showList(host);
    ASSERT_TRUE(list);

    QList<QAccessibleInterface*> nodes;
    collectAccessible(QAccessible::queryAccessibleInterface(&host), nodes);
    QStringList tableParts;
    for (QAccessibleInterface* node : nodes) {
        const QAccessible::Role role = node->role();
        if (role == QAccessible::Table || role == QAccessible::Cell || role == QAccessible::ColumnHeader ||
            role == QAccessible::RowHeader)
            tableParts.append(QStringLiteral("%1 '%2'").arg(role).arg(node->text(QAccessible::Name)));
    }
    EXPECT_TRUE(tableParts.isEmpty()) << tableParts.join(QStringLiteral(", ")).toStdString();

    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list->theTableView);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->role(), QAccessible::List);
    EXPECT_EQ(rows->text(QAccessible::Name), QStringLiteral("Blocklists"));
    QStringList expected;
    for (std::size_t i = 0; i < list->blocklists.size(); ++i) {
        const int row = static_cast<int>(i);
        expected.append(QString::fromStdString(list->blocklists[i].name) + QStringLiteral(", ") +
                        summaryShown(*list, row));
    }
    expected.append(QStringLiteral("Exceptions"));
    // At this point expected holds one text for each row above, so its size is the row of the
    // exception list: with Study and the heading in it, 2. The size is read before the append
    // takes place.
    expected.append(QStringLiteral("Exception List, ") + summaryShown(*list, expected.size()));
    QStringList read;
    const int heading = static_cast<int>(list->blocklists.size());
    for (int i = 0; i < rows->childCount(); ++i) {
        QAccessibleInterface* row = rows->child(i);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), i == heading ? QAccessible::Heading : QAccessible::ListItem) << i;
        // Child and index have to agree in both directions, so that a row's place in the list can
        // be found from the row itself.
        EXPECT_EQ(rows->indexOfChild(row), i);
        read.append(row->text(QAccessible::Name));
    }
    EXPECT_EQ(read, expected);

    list->theTableView->setFocus(Qt::TabFocusReason);
    list->theTableView->setCurrentIndex(list->theTableView->model()->index(heading + 1, 0));
    ASSERT_TRUE(rows->focusChild());
    // The focus belongs to the current row, not to the table as a whole; setting the current index
    // is enough to move it. Row 0 is checked as well to show that the focus is not reported for
    // other rows too.
    EXPECT_EQ(rows->focusChild(), rows->child(heading + 1));
    EXPECT_TRUE(rows->child(heading + 1)->state().focused);
    EXPECT_FALSE(rows->child(0)->state().focused);
}

// The "Exceptions" heading is read as a heading and is no stop of the keyboard: Tab into the list, the
// arrow keys, Home, End and the page keys all pass over it, with blocklists above it or none.
TEST_F(BlocklistPages, TheExceptionsHeadingIsReadAsAHeadingAndTheKeyboardPassesOverIt)
{
    // The second round has no listed blocklists, so the heading is row 0, at the very top, where
    // Home and the first Tab would land if it were not passed over.
    for (const bool listed : {true, false}) {
        if (!listed)
            test::writeFile(std::filesystem::path(BtConfig::appSupportDirectory()) / "blocklists.json",
                            R"({"version": 1, "blocklists": []})");
        test::RecordingHost host;
        ASSERT_TRUE(showActive(host));
        auto* list = showList(host);
        ASSERT_TRUE(list);
        const int heading = static_cast<int>(list->blocklists.size());
        ASSERT_EQ(listed, heading > 0);
        QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list->theTableView);
        ASSERT_TRUE(rows && rows->child(heading));
        EXPECT_EQ(rows->child(heading)->role(), QAccessible::Heading);
        EXPECT_EQ(rows->child(heading)->text(QAccessible::Name), QStringLiteral("Exceptions"));
        EXPECT_FALSE(rows->child(heading)->state().focusable);
        EXPECT_EQ(rows->child(heading + 1)->role(), QAccessible::ListItem);
        EXPECT_TRUE(rows->child(heading + 1)->state().focusable);

        // The rows the keyboard lands on, as the list and a screen reader know them.
        QList<int> landed;
        // Records the current row and checks that assistive technology reports a list item as
        // focused at the same moment, so the two views of the keyboard's place cannot drift apart.
        const auto note = [&] {
            landed.append(list->theTableView->currentIndex().row());
            QAccessibleInterface* focused = rows->focusChild();
            EXPECT_TRUE(focused && focused->role() == QAccessible::ListItem) << landed.last();
        };
        list->addButton->setFocus(Qt::TabFocusReason);
        // From the add button, Tab has to lead to the table, and this first landing counts too:
        // the heading must not become current on entry.
        QTest::keyClick(list->addButton, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), list->theTableView);
        note();
        const int count = list->theTableView->model()->rowCount();
        for (const Qt::Key key :
             {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_PageUp}) {
            // Pressing each key as many times as there are rows reaches the end in that direction
            // and tries the edge as well. With 3 rows, the heading at 1 is crossed by Down from 0
            // to 2 and by Up from 2 to 0.
            for (int i = 0; i < count; ++i) {
                QTest::keyClick(list->theTableView, key);
                note();
            }
        }
        QStringList shown;
        for (const int row : landed)
            shown << QString::number(row);
        EXPECT_FALSE(landed.contains(heading)) << "landed on: " << shown.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(landed.contains(heading + 1)) << "the exception list stays in reach";
        EXPECT_TRUE(!listed || landed.contains(0));
    }
}

TEST_F(BlocklistPages, ANameIsCheckedAndStoredWithoutTheBlanksAroundIt)
{
    test::RecordingHost host;
    host.show();
    auto* editor = openEditor(host, {});
    ASSERT_TRUE(editor && editor->nameTextField);
    const auto typeName = [&](const QString& name) {
        editor->nameTextField->clear();
        type(editor->nameTextField, name);
        return editor->saveButton->isEnabled();
    };
    // Blanks alone are no name, and no other blocklist's name either.
    EXPECT_FALSE(typeName(QStringLiteral("  \u3000")));
    // The ideographic space U+3000 is trimmed like an ordinary blank, so the name counts as empty:
    // Save is off, but there is no clash to report.
    EXPECT_FALSE(editor->nameProblemLabel->isVisibleTo(editor));
    EXPECT_FALSE(typeName(QStringLiteral(" Study ")));
    EXPECT_EQ(editor->nameProblemLabel->text(), QStringLiteral("Another blocklist already has this name."));
    EXPECT_FALSE(typeName(QStringLiteral("Exception List ")));
    EXPECT_EQ(editor->nameProblemLabel->text(), QStringLiteral("This name belongs to the exception list."));

    EXPECT_TRUE(typeName(QStringLiteral(" 键盘 ")));
    ASSERT_TRUE(save(*editor));
    EXPECT_EQ(stored(editor->blocklist->uuid)->name, "键盘");
    host.pop();

    // The stored name is taken, with or without blanks.
    editor = openEditor(host, {});
    ASSERT_TRUE(editor);
    // The comparison also trims: the typed name ends in U+3000, yet equals the stored 键盘.
    EXPECT_FALSE(typeName(QStringLiteral("键盘\u3000")));
    host.pop();

    // A name stored with blanks before names were trimmed keeps them, as its schedules know it, until it
    // is changed.
    BlocklistManager(userFolder(), false).saveBlocklist(Blocklist("U-OLD", "Old "));
    editor = openEditor(host, QStringLiteral("Old "));
    ASSERT_TRUE(editor && editor->blocklist);
    ASSERT_TRUE(save(*editor));
    EXPECT_EQ(stored("U-OLD")->name, "Old ");
    EXPECT_TRUE(typeName(QStringLiteral(" Older ")));
    ASSERT_TRUE(save(*editor));
    EXPECT_EQ(stored("U-OLD")->name, "Older");
}

TEST_F(BlocklistPages, TheListTagsTheMostUsedBlocklistAndReloadsWhenAsked)
{
    // The history is opened for tester, the user the fixture signs in, so that the page finds the
    // session under the same id.
    SessionHistory history(std::string("tester"), false);
    SessionHistoryItem session;
    // A session refers to its blocklist by name and not by uuid, so this ties the session to
    // Study.
    session.mode = "Study";
    session.sessionId = "S1";
    // Started two hours ago and lasting 30 minutes, so it ended 90 minutes ago and lies wholly in
    // the past.
    session.startTime = std::chrono::system_clock::now() - std::chrono::hours(2);
    session.endTime = session.startTime + std::chrono::minutes(30);
    history.insert(session);

    test::RecordingHost host;
    auto* list = showList(host);
    const int study = rowOfBlocklist(*list, "Study");
    const auto badge = [&](int row) {
        QWidget* cell = list->theTableView->indexWidget(list->theTableView->model()->index(row, 0));
        auto* frame = cell ? cell->findChild<QFrame*>(QStringLiteral("badge")) : nullptr;
        return frame && frame->isVisibleTo(cell) ? frame->findChild<QLabel*>(QStringLiteral("tag"))->text()
                                                 : QString();
    };
    EXPECT_EQ(badge(study), QStringLiteral("frequently used"));
    EXPECT_EQ(badge(static_cast<int>(list->blocklists.size()) + 1), QString());

    // What the helper downloads shows at its next report.
    Blocklist downloaded("U-DOWN", "Downloaded");
    downloaded.customWebsites = {"a.example"};
    BlocklistManager(userFolder(), false).saveBlocklist(downloaded);
    QSignalSpy shown(list, &BlocklistsViewController::blocklistsShown);
    list->reloadBlocklists();
    ASSERT_TRUE(waitFor([&] { return shown.count() == 1; }));
    // The word is singular for one, site and not sites, while 0 takes the plural.
    EXPECT_EQ(summaryShown(*list, rowOfBlocklist(*list, "Downloaded")), QStringLiteral("0 apps 1 site"));
}

TEST_F(BlocklistPages, WithoutListedBlocklistsTheListHasItsHeadersAndTheExceptionRow)
{
    // A built-in file without entries and nothing stored.
    test::writeFile(std::filesystem::path(BtConfig::appSupportDirectory()) / "blocklists.json",
                    R"({"version": 1, "blocklists": []})");
    test::RecordingHost host;
    auto* list = showList(host);
    ASSERT_EQ(list->theTableView->model()->rowCount(), 2);
    EXPECT_EQ(list->theTableView->rowHeight(0), 73);
    EXPECT_EQ(summaryShown(*list, 1), QStringLiteral("0 apps 0 sites"));

    // The header row is named for assistive technology and drawn once, by its cell: the list paints no
    // text of its own beneath it.
    QList<QAccessibleInterface*> nodes;
    collectAccessible(QAccessible::queryAccessibleInterface(list->theTableView), nodes);
    EXPECT_TRUE(std::ranges::any_of(nodes, [](QAccessibleInterface* node) {
        return node->role() != QAccessible::StaticText && node->text(QAccessible::Name) == "Exceptions";
    }));
    // The list's own painting, without the cells over it.
    const QRect header = list->theTableView->visualRect(list->theTableView->model()->index(0, 0));
    QImage beneath(header.size(), QImage::Format_ARGB32_Premultiplied);
    beneath.fill(Qt::transparent);
    // The empty flags leave out the child widgets, which would otherwise draw the cell with its
    // heading into the image; they also leave out the window background.
    list->theTableView->viewport()->render(&beneath, QPoint(), QRegion(header), {});
    int painted = 0;
    for (int y = 0; y < beneath.height(); ++y) {
        // Compares with the corner pixel and not a fixed colour: a plain surface passes whatever
        // its colour, and text drawn by the list would differ from it.
        for (int x = 0; x < beneath.width(); ++x)
            painted += beneath.pixelColor(x, y) != beneath.pixelColor(0, 0) ? 1 : 0;
    }
    EXPECT_EQ(painted, 0);

    list->clickRow(0); // the exception header
    EXPECT_EQ(host.topViewController(), list);
    // The keyboard opens the row it is on.
    list->theTableView->setCurrentIndex(list->theTableView->model()->index(1, 0));
    QTest::keyClick(list->theTableView, Qt::Key_Return);
    auto* editor = topPage<EditListViewController>(host);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->navigationData().text(), QStringLiteral("Exception List"));
}

TEST(FullBlocklistHeaders, NameTheTwoListsInTheInterfaceLanguage)
{
    const std::vector<AppInfoPtr> apps{std::make_shared<AppInfo>("Chess", "Games", "", true)};
    const std::vector<std::string> websites{"a.example"};
    // The model takes the addresses of both vectors, so they are declared before it and outlive
    // it.
    FullBlocklistModel model(&apps, &websites, [] { return true; });
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    // The model was made before the language changed, and the same object answers in Chinese and
    // then in English, so the titles follow the language at each call and are not kept. Rows 0 and
    // 2 are the headings, with the one row of applications between them.
    EXPECT_EQ(model.titlesOf(0), QStringList{QStringLiteral("已屏蔽的应用")});
    EXPECT_EQ(model.titlesOf(2), QStringList{QStringLiteral("已屏蔽的网站")});
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(model.titlesOf(2), QStringList{QStringLiteral("Blocked Sites")});
}

} // namespace
} // namespace calmora
