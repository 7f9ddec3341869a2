/*
 * Builds a complete environment for testing the blocklist pages: known blocklists, websites and
 * desktop entries on disk, a signed-in user, and recording versions of the main window, the
 * dialogs and the helper. The fixture writes the files and installs the dialogs before a test
 * creates its RecordingHost, whose pages then read from those folders. A test may also create a
 * HelperListener, which hands each connection an export object around one shared RecordingHelper,
 * so that reload requests end up in a list the test can read.
 */
#pragma once

#include "app/navigation/NSNavigationContainerController.h"
#include "app/style/Translations.h"
#include "blocklists/AppListQuery.h"
#include "blocklists/BlocklistManager.h"
#include "helperlink/BrisktideHelperExport.h"
#include "helperlink/LinkListener.h"
#include "helperlink/LinkServiceNames.h"
#include "records/BtConfig.h"
#include "records/User.h"
#include "screens/blocklists/BlocklistPages.h"
#include "screens/common/MainWindowHost.h"
#include "screens/common/PageDialogs.h"
#include "support/qt/QtTestEnvironment.h"

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace calmora::test {

// The built-in blocklists and the website catalogue the page tests run with.
inline constexpr const char* kBuiltinBlocklists = R"({"version": 1, "blocklists": [
  {"uuid": "exceptionlist", "name": "Exception List", "isExceptionList": true,
   "blockedAppCategories": [{"name": "Utilities", "apps": ["Notes"], "block": false}],
   "blockedWebsiteCategories": ["Learning"], "blockedWebsites": [], "customWebsites": ["docs.example"]},
  {"uuid": "B-STUDY", "name": "Study", "blockedAppCategories": [{"name": "Games", "block": true}],
   "blockedWebsiteCategories": ["Video"], "blockedWebsites": ["Reddit"], "customWebsites": []}
]})";

// The pages count addresses and not entries, so blocking Video alone adds 2 sites. Learning has no
// zhcn name, which lets a test check the fallback to the English one.
inline constexpr const char* kWebsites = R"({"version": 1,
  "categories": [
    {"name": "Social Networks", "zhcn": "社交网络", "urls": ["social.example", "friends.example", "photos.example"]},
    {"name": "Video", "zhcn": "视频", "urls": ["video.example", "clips.example"]},
    {"name": "Learning", "urls": ["learn.example"]}
  ],
  "websites": [
    {"name": "YouTube", "zhcn": "油管", "urls": ["youtube.com", "youtu.be"]},
    {"name": "Reddit", "urls": ["reddit.com"]},
    {"name": "Weibo", "zhcn": "微博", "urls": ["weibo.com"]}
  ]})";

// The desktop entries of the installed applications: name and Categories.
struct FixtureApplication {
    std::string file;
    std::string name;
    // Separated by semicolons as in a desktop entry. The pages sort by their own category names:
    // the entries with Office appear under Productivity and those with Game under Games.
    std::string categories;
};

inline const std::vector<FixtureApplication>& fixtureApplications()
{
    static const std::vector<FixtureApplication> applications = {
        {"writer", "Writer", "Office;WordProcessor;"},
        {"sheets", "Sheets", "Office;Spreadsheet;"},
        {"mail", "Mail", "Office;Email;"},
        {"arcade", "Arcade", "Game;ArcadeGame;"},
        {"chess", "Chess", "Game;BoardGame;"},
        {"notes", "Notes", "Utility;"},
        {"chat", "Chat", "Network;Chat;"},
    };
    return applications;
}

inline void writeDesktopEntry(const std::filesystem::path& folder, const FixtureApplication& application)
{
    writeFile(folder / (application.file + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=" + application.name +
                  "\nExec=/bin/sh\nCategories=" + application.categories + "\n");
}

// Records what the helper is told, served on the helper's socket the way the helper serves it.
class RecordingHelper final : public BrisktideHelperProtocol {
public:
    void queryVersionWith(TextReply) override {}
    void setAppEndpoint(const LinkEndpoint&) override {}
    void queryConfigWith(DictionaryReply) override {}
    void setConfig(const nlohmann::json&) override {}
    void exitHelper() override {}
    void initializeWithBundlePath(const std::string&) override {}
    void reloadUserWithUserId(const std::string&, TextReply) override {}
    void synchronizeNow() override {}
    void executeSessionWithSessionJson(const std::string&, TextReply) override {}
    void queryActiveSessionWithReply(TextReply) override {}
    void stopCurrentSessionWithReply(TextReply) override {}
    void reloadSessionScheduleWithUserId(const std::string&, TextReply) override {}
    void reloadBlocklistWithUuid(const std::string& uuid) override
    {
        // A call can arrive through the listener while the test reads the list, so both sides take
        // the mutex.
        const std::lock_guard lock(m_mutex);
        m_reloaded.push_back(uuid);
    }
    void debugNotification() override {}

    std::vector<std::string> reloaded()
    {
        const std::lock_guard lock(m_mutex);
        return m_reloaded;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_reloaded;
};

class HelperListener {
public:
    // The member initialisers run first, so helper exists by the time the delegate takes its share
    // of it. The delegate is set before resume, so that the first connection already finds it. The
    // result is kept in resumed, which a test asserts before going on.
    HelperListener() : m_listener(std::string(kHelperServiceName), [](const std::string&) {})
    {
        m_listener.setDelegate(std::make_shared<Delegate>(helper));
        std::string error;
        resumed = m_listener.resume(error);
    }
    ~HelperListener() { m_listener.invalidate(); }

    std::shared_ptr<RecordingHelper> helper = std::make_shared<RecordingHelper>();
    bool resumed = false;

private:
    class Delegate final : public LinkListener::Delegate {
    public:
        explicit Delegate(std::shared_ptr<RecordingHelper> helper) : m_helper(std::move(helper)) {}
        bool shouldAcceptNewConnection(LinkListener&, LinkServerConnection& connection) override
        {
            // Each connection gets its own export object, yet all of them hold the same helper, so
            // reloads from several connections land in one list.
            connection.setExportedObject(std::make_shared<BrisktideHelperExport>(m_helper));
            return true;
        }

    private:
        std::shared_ptr<RecordingHelper> m_helper;
    };

    LinkListener m_listener;
};

// The page container of the tests, standing in for the main window: it records what pages ask of it.
class RecordingHost : public NSNavigationContainerController, public MainWindowHost {
public:
    RecordingHost() : NSNavigationContainerController(factory()) { resize(980, 740); }

    // Static because the constructor calls it to build the argument for the base class, before any
    // member of this object exists.
    static PageFactory factory()
    {
        PageFactory pages;
        addBlocklistPages(pages);
        return pages;
    }

    void showMainPages() override {}
    void showLoginPage() override {}
    void showSidebar(bool) override {}
    void refreshAccountView() override {}
    void deselectSidebar() override {}
    void showMessageBox() override { ++messageBoxes; }
    void showMessage(const QString& text) override { messages << text; }
    void uploadAvatar(const QImage&) override {}

    int messageBoxes = 0;
    QStringList messages;
};

// Answers every dialog at once and keeps what it was asked.
class RecordingDialogs final : public PageDialogs {
public:
    void openFile(QWidget*, const QString&, const QStringList&, PathChosen) override {}
    void saveFile(QWidget*, const QString&, const QString&, const QStringList&, PathChosen) override {}
    void information(QWidget*, const QString& text, const QString&, std::function<void()> closed) override
    {
        alerts << text;
        if (closed)
            closed();
    }
    bool openUrl(const QUrl&) override { return false; }

    QStringList alerts;
};

// A signed-in person with the fixture's built-in file, website catalogue and installed applications, and
// nothing stored yet.
class BlocklistPagesTest : public QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        // The program always runs with a catalogue, English too: it holds the English plural forms.
        installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
        // Starts from an empty folder, so that nothing saved by an earlier test changes the names
        // and counts a page shows.
        std::filesystem::remove_all(BtConfig::appSupportDirectory());
        std::filesystem::create_directories(BtConfig::appSupportDirectory());
        writeFile(std::filesystem::path(BtConfig::appSupportDirectory()) / "blocklists.json",
                  kBuiltinBlocklists);
        writeFile(std::filesystem::path(BtConfig::appSupportDirectory()) / "websites.json", kWebsites);
        std::filesystem::remove_all(applicationsFolder());
        for (const auto& application : fixtureApplications())
            writeDesktopEntry(applicationsFolder(), application);
        // Dropped after the desktop entries are written, so that the pages look up these
        // applications and do not reuse a result shared by an earlier test.
        AppListQuery::clearShared();
        signIn("tester");
        setPageDialogs(dialogs);
    }
    void TearDown() override
    {
        // The dialogs, the current user and the shared application list are global and would
        // otherwise stay set for the next test.
        setPageDialogs(nullptr);
        User::setCurrent(nullptr);
        AppListQuery::clearShared();
        QtTest::TearDown();
    }

    static std::filesystem::path applicationsFolder()
    {
        // A path cannot be built from the null that getenv returns for an unset variable, so
        // XDG_DATA_HOME has to be set before this is called.
        return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications";
    }

    static void signIn(const std::string& userId)
    {
        auto user = std::make_shared<User>(userId);
        user->setToken(std::make_shared<const Auth0Token>("token-of-" + userId));
        User::setCurrent(user);
    }

    static std::string userFolder() { return *User::current()->userFolder(); }
    static BlocklistPtr stored(const std::string& uuid)
    {
        // Opens the store afresh on each call, so a test sees what was saved rather than what the
        // editor holds in memory.
        return BlocklistManager(userFolder(), true).getBlocklist(uuid, false);
    }

    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    TempDir m_noSystemApplications;
    // Needs the path of the folder above, so it must be declared after it: members are initialised
    // in declaration order. With the system data directories pointing there, applications
    // installed on the machine do not mix with the fixture's.
    ScopedEnv m_dataDirs{"XDG_DATA_DIRS", m_noSystemApplications.str()};
};

// Waits (processing events) until `condition` holds; generous, for a loaded machine.
template <typename Condition>
bool waitFor(Condition condition)
{
    return QTest::qWaitFor(condition, 60000);
}

} // namespace calmora::test
