// Draws the blocklist pages inside the main window to PNG files, in English and in Chinese, to look at them
// without a desktop: the list (top and bottom), the editor on its Apps tab (a category open, some marks) and
// its Websites tab (with the keyboard on a category and on the tabs, too), a new blocklist with a refused
// domain, and the full-list popover. Runs on the offscreen platform in a temporary home with a sample
// account, the bundled catalogues and a set of installed applications. Usage: calmora-render-blocklists
// [OUTPUT_FOLDER].
#include "RenderHome.h"
#include "RenderServices.h"
#include "SampleAccount.h"
#include "app/controls/StyleTextField.h"
#include "app/shell/AppServices.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/LanguageChoice.h"
#include "app/shell/ViewController.h"
#include "app/style/AppStyle.h"
#include "app/style/Translations.h"
#include "blocklists/BlocklistManager.h"
#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/User.h"
#include "screens/blocklists/BlocklistsViewController.h"
#include "screens/blocklists/EditListOutline.h"
#include "screens/blocklists/EditListViewController.h"
#include "screens/blocklists/FullBlocklistViewController.h"
#include "screens/common/UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace calmora;
namespace fs = std::filesystem;

namespace {

// One row of the table from which prepareData() writes a desktop entry.
struct Application {
    // File name without its ending: "steam" becomes steam.desktop.
    const char* file;
    const char* name;
    // Categories in desktop entry form, with a semicolon after each, copied into the file
    // unchanged.
    const char* categories;
    // Name of a theme icon. An empty string still writes an "Icon=" line, which gives an
    // application without an icon of its own.
    const char* icon;
};

// A believable desktop: the applications a person who studies and works at the computer has.
const Application kApplications[] = {
    {"discord", "Discord", "Network;InstantMessaging;", "internet-chat"},
    {"telegram", "Telegram Desktop", "Network;Chat;", "internet-chat"},
    {"signal", "Signal", "Network;Chat;", ""},
    {"element", "Element", "Network;Chat;", ""},
    {"steam", "Steam", "Game;", "applications-games"},
    {"supertux", "SuperTux", "Game;ArcadeGame;", "applications-games"},
    {"chess", "Chess", "Game;BoardGame;", "applications-games"},
    {"mines", "Mines", "Game;LogicGame;", "applications-games"},
    {"solitaire", "Solitaire", "Game;CardGame;", "applications-games"},
    {"vlc", "VLC media player", "AudioVideo;Video;Player;", ""},
    {"kodi", "Kodi", "AudioVideo;Video;TV;", ""},
    {"spotify", "Spotify", "AudioVideo;Audio;Music;", ""},
    {"firefox", "Firefox", "Network;WebBrowser;", "web-browser"},
    {"thunderbird", "Thunderbird", "Office;Email;", ""},
    {"writer", "LibreOffice Writer", "Office;WordProcessor;", ""},
    {"calc", "LibreOffice Calc", "Office;Spreadsheet;", ""},
    {"code", "Visual Studio Code", "Development;IDE;", "applications-development"},
    {"gimp", "GIMP", "Graphics;2DGraphics;RasterGraphics;", "applications-graphics"},
    {"inkscape", "Inkscape", "Graphics;VectorGraphics;", "applications-graphics"},
    {"terminal", "Terminal", "System;TerminalEmulator;", "utilities-terminal"},
    {"files", "Files", "System;FileManager;", "system-file-manager"},
    {"calculator", "Calculator", "Utility;Calculator;", "accessories-calculator"},
    {"editor", "Text Editor", "Utility;TextEditor;", "accessories-text-editor"},
    {"settings", "Settings", "Settings;", "preferences-system"},
    {"feeds", "Feeds", "Network;Feed;", ""},
    {"anki", "Anki", "Education;", "accessories-dictionary"},
    {"stellarium", "Stellarium", "Education;Science;Astronomy;", "applications-science"},
};

// Repeats because one handled event can post others; the five waits add up to at least 100 ms.
// save() does not settle, so callers do it before a picture.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

// Failure comes back as false and is not thrown, so the caller can take the remaining pictures and
// still end with a failed result.
bool save(const QImage& image, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path)) {
        std::cerr << "calmora-render-blocklists: cannot write " << path.toStdString() << std::endl;
        return false;
    }
    std::cout << path.toStdString() << std::endl;
    return true;
}

// Paints the widget as it is now and passes the picture to the overload above, which also serves
// pictures composed by hand.
bool save(QWidget& widget, const QString& folder, const QString& name)
{
    return save(widget.grab().toImage(), folder, name);
}

// The result is false in all cases, so a caller can report and leave in one statement, or assign
// it to its own result.
bool failed(const char* what)
{
    std::cerr << "calmora-render-blocklists: " << what << std::endl;
    return false;
}

// The stream is a temporary that closes at the end of its statement, so the text is written out
// before the next step reads the folder.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Fills the temporary home once for both languages. It needs the environment set by RenderHome and
// must run before a window reads the data.
void prepareData()
{
    // Comes first, because the blocklist store further down opens the folder of the current user.
    sample::fillSampleAccount();
    const fs::path base = BtConfig::appSupportDirectory();
    // Without overwrite_existing, copy_file() would report an error if the account setup had
    // already put a file of that name there.
    for (const char* file : {"blocklists.json", "websites.json"})
        fs::copy_file(fs::path(CALMORA_RESOURCES_SOURCE_DIR) / file, base / file,
                      fs::copy_options::overwrite_existing);

    // RenderHome has set this variable, so getenv() does not return null here. Desktop entries of
    // a user belong in the "applications" folder below it.
    const fs::path applications = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
    // The row for Steam gives steam.desktop with Name=Steam and Categories=Game;. All entries run
    // /bin/sh, a program that exists on the machine, so none of the named applications has to be
    // installed.
    for (const Application& application : kApplications)
        writeText(applications / (std::string(application.file) + ".desktop"),
                  std::string("[Desktop Entry]\nType=Application\nName=") + application.name +
                      "\nExec=/bin/sh\nCategories=" + application.categories + "\nIcon=" + application.icon +
                      "\n");

    // Two blocklists of the person's own; the sessions of the sample account use "Entertainment" most.
    BlocklistManager store(*User::current()->userFolder(), false);
    // The identifiers are fixed, so repeated runs store the same two blocklists.
    Blocklist entertainment("B2C4E6A8-0000-4000-8000-000000000001", "Entertainment");
    // The categories carry a name and a flag set to true, with an empty list of applications:
    // nothing is named one by one.
    entertainment.blockedAppCategories.push_back(
        std::make_shared<AppCategory>("Games", std::vector<AppInfoPtr>{}, true));
    entertainment.blockedAppCategories.push_back(
        std::make_shared<AppCategory>("Video", std::vector<AppInfoPtr>{}, true));
    // Website categories are kept apart from application categories, so "Video" and "Games" have
    // to be added to both lists.
    for (const char* category : {"Video", "Live Streaming", "Games"})
        entertainment.blockedWebsiteCategories.push_back(
            std::make_shared<WebsiteCategory>(category, std::nullopt, std::vector<std::string>{}, true));
    // Own websites are stored as bare domains, without scheme or path.
    entertainment.customWebsites = {"twitch.tv", "9gag.com", "imdb.com", "letterboxd.com"};
    store.saveBlocklist(entertainment);
    Blocklist reading("B2C4E6A8-0000-4000-8000-000000000002", "Evening reading");
    reading.blockedWebsiteCategories.push_back(
        std::make_shared<WebsiteCategory>("News", std::nullopt, std::vector<std::string>{}, true));
    reading.customWebsites = {"news.ycombinator.com"};
    // Both lists are made within the same moment; taking a day off puts their update times clearly
    // apart.
    reading.updateTime -= std::chrono::hours(24);
    store.saveBlocklist(reading);
}

template <class Page>
Page* topPage(ViewController& vc)
{
    // Null when the top page is of another type, and also when there is no page, since
    // qobject_cast passes null through.
    return qobject_cast<Page*>(vc.topPage());
}

// Opens the editor for the blocklist named in the data, or for a new one when the data is empty.
// Null means that another page is on top or that loading took more than a minute.
EditListViewController* openEditor(ViewController& vc, const NavigationData& data)
{
    vc.pushController(QStringLiteral("EditList"), data);
    auto* editor = topPage<EditListViewController>(vc);
    // The type is tested first, so isLoaded() is not called on a null pointer. qWaitFor() keeps
    // handling events while it waits, which lets the loading finish.
    if (!editor || !QTest::qWaitFor([&] { return editor->isLoaded(); }, 60000))
        return nullptr;
    settle();
    return editor;
}

// Clicks the row of a category (no application named) or of one of its applications, as a person would.
void clickRowOf(EditListViewController& editor, const std::string& category, const std::string& application)
{
    // With "Games" and "Chess", the loop finds the category, starts from its row and then moves to
    // the application's row. If no category has the name, nothing is clicked.
    for (int c = 0; c < static_cast<int>(editor.categories.size()); ++c) {
        const AppCategory& shown = *editor.categories[static_cast<std::size_t>(c)];
        if (shown.name != category)
            continue;
        // The category's own row is the starting value. An empty application name matches nothing
        // in the inner loop, so the click then lands on the category.
        QModelIndex index = editor.outlineModel()->categoryIndex(c);
        for (int a = 0; a < static_cast<int>(shown.apps.size()); ++a) {
            if (shown.apps[static_cast<std::size_t>(a)]->name == application)
                index = editor.outlineModel()->applicationIndex(c, a);
        }
        // The view wants a row number, so the model index is turned into its rectangle on screen
        // and the row at the centre is looked up. That needs a visible row: a category must be
        // open before its applications can be clicked.
        editor.clickRow(editor.outlineView,
                        editor.outlineView->rowAt(editor.outlineView->visualRect(index).center()));
    }
}

// A page that does not open ends the language at once, because later steps start from it. A
// picture that cannot be written makes the result false and the steps go on.
bool renderLanguage(InterfaceLanguage language, const QString& folder)
{
    const QString suffix =
        language == InterfaceLanguage::english ? QStringLiteral("en") : QStringLiteral("zh");
    installTranslations(interfaceLocale(language));
    // Clearing comes before the three settings below, which it would otherwise remove. It also
    // keeps the first language's settings out of the second round.
    QSettings().clear();
    UserDefaults::setPreferredLanguages(languageOption(language).preferredLanguages);
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);

    BtWindowController window({});
    auto* vc = new ViewController(render::quietServices());
    window.setCentralWidget(vc);
    window.resize(1200, 800);
    window.show();
    settle();
    // The page is opened through the sidebar, so the selected row in the picture matches the page
    // beside it.
    vc->tableView->selectRow(1); // the sidebar's blocklist row
    auto* list = topPage<BlocklistsViewController>(*vc);
    // The table fills after the page has opened, so having a row is the sign that loading is done.
    if (!list || !QTest::qWaitFor([&] { return list->theTableView->model()->rowCount() > 0; }, 60000))
        return failed("the blocklist page did not load");
    settle();
    bool ok = save(window, folder, QStringLiteral("blocklists-") + suffix);
    // The scroll bar's maximum follows from the laid-out rows, so this comes after settling.
    list->theTableView->verticalScrollBar()->setValue(list->theTableView->verticalScrollBar()->maximum());
    settle();
    // save() stands before "&& ok" on purpose: the other way round, an earlier failure would skip
    // this picture.
    ok = save(window, folder, QStringLiteral("blocklists-bottom-") + suffix) && ok;

    // A built-in blocklist: its whole category marked and open, one more application marked.
    auto* editor = openEditor(*vc, QStringLiteral("Social Media"));
    if (!editor)
        return failed("the editor did not load");
    // The category row is clicked first, as the rows of Steam and Chess can be hit only while it
    // is open.
    clickRowOf(*editor, "Games", "");
    clickRowOf(*editor, "Games", "Steam");
    clickRowOf(*editor, "Games", "Chess");
    settle();
    ok = save(window, folder, QStringLiteral("editor-apps-") + suffix) && ok;
    // The same editor goes on to its other tab, so the marks made above belong to this page too.
    editor->tabWebsitesClicked();
    settle();
    ok = save(window, folder, QStringLiteral("editor-websites-") + suffix) && ok;
    // The keyboard on a catalogue category, as Tab leaves it.
    if (auto* category =
            editor->websitesView->widget()->findChild<QAbstractButton*>(QStringLiteral("Social Networks"))) {
        // No person clicks on this window, so it is made active in code; otherwise the button
        // would not really hold the keyboard focus.
        QApplication::setActiveWindow(&window);
        category->setFocus(Qt::TabFocusReason);
        // Qt sets this attribute when a person moves the focus with a key, and styles look at it
        // before they draw a focus mark. setFocus() alone does not set it. It stays on for the
        // picture of the tabs.
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        settle();
        ok = save(window, folder, QStringLiteral("editor-websites-keyboard-") + suffix) && ok;
        // The keyboard on the tabs: its mark on the selected one.
        editor->tabBar->setFocus(Qt::TabFocusReason);
        settle();
        ok = save(window, folder, QStringLiteral("editor-tabs-keyboard-") + suffix) && ok;
    }
    editor->websitesView->verticalScrollBar()->setValue(editor->websitesView->verticalScrollBar()->maximum());
    settle();
    ok = save(window, folder, QStringLiteral("editor-websites-bottom-") + suffix) && ok;

    // The popover over the page, as the person sees it.
    editor->tabAppsClicked();
    settle();
    editor->showFullBlocklist();
    settle();
    // The pointer is tested because the editor may have opened no popover; that case counts as a
    // failure but does not stop the rest.
    if (auto* popover = editor->fullBlocklist.data()) {
        // The popover is a separate top-level window and is missing from this grab, so it is
        // painted in afterwards.
        QImage composed = window.grab().toImage();
        QPainter painter(&composed);
        // Both windows are compared through screen coordinates: a popover at (500, 300) over a
        // window at (100, 100) is drawn at (400, 200).
        painter.drawPixmap(window.mapFromGlobal(popover->mapToGlobal(QPoint(0, 0))), popover->grab());
        // The painter must finish before the image it paints on is saved.
        painter.end();
        ok = save(composed, folder, QStringLiteral("full-list-") + suffix) && ok;
        ok = save(*popover, folder, QStringLiteral("full-list-popover-") + suffix) && ok;
        popover->close();
    } else {
        ok = failed("no popover");
    }
    settle();

    // The exception list on the Websites tab.
    vc->pop();
    settle();
    // The old editor has been popped, so this one lies on the list page, and the pointer to the
    // old page is replaced before it is used again.
    editor = openEditor(*vc, QStringLiteral("Exception List"));
    if (!editor)
        return failed("the exception list did not load");
    editor->tabWebsitesClicked();
    settle();
    ok = save(window, folder, QStringLiteral("editor-exceptions-") + suffix) && ok;

    // A new blocklist: a name taken by another blocklist and a refused domain.
    vc->pop();
    settle();
    // Empty data asks for a new blocklist instead of a stored one.
    editor = openEditor(*vc, {});
    if (!editor)
        return failed("the new editor did not load");
    QTest::keyClicks(editor->nameTextField, QStringLiteral("Study Time"));
    editor->tabWebsitesClicked();
    settle();
    // The text has a scheme and a path, unlike the bare domains stored in prepareData(). It is
    // typed and then added with a real button click, so it takes the same way as a person's input.
    QTest::keyClicks(editor->addSiteTextField, QStringLiteral("https://example.com/page"));
    QTest::mouseClick(editor->addSiteButton, Qt::LeftButton);
    settle();
    ok = save(window, folder, QStringLiteral("editor-new-") + suffix) && ok;
    return ok;
}

} // namespace

// The first argument is the output folder and further ones are ignored. Returns 0 when all
// pictures of both languages were written and 1 otherwise.
int main(int argc, char** argv)
{
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CALMORA_RENDER_DEFAULT_DIR);
    fs::create_directories(folder.toStdString());

    // Built before the application, which reads the platform name from the environment, and
    // destroyed after it, so the folder is there for as long as the pages use it.
    const render::RenderHome home;
    // Only the applications this tool installs, not the machine's.
    setenv("XDG_DATA_DIRS", (home.path() + QStringLiteral("/system")).toLocal8Bit().constData(), 1);

    // The names are set before the first QSettings() object, which derives its file from them.
    QApplication::setOrganizationName(QStringLiteral("Calmora"));
    QApplication::setApplicationName(QStringLiteral("Calmora"));
    QApplication application(argc, argv);
    calmora::applyAppStyle();
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 11));
    // The offscreen platform knows no icon theme; a desktop session gives its own.
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    // The icon names in the application table are looked up in this theme, in the search path set
    // just before.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    prepareData();

    bool ok = renderLanguage(InterfaceLanguage::english, folder);
    // renderLanguage() stands first, so the Chinese pictures are drawn even when an English one
    // failed.
    ok = renderLanguage(InterfaceLanguage::simplifiedChinese, folder) && ok;
    return ok ? 0 : 1;
}
