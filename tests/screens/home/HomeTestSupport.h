#pragma once

// What the tests of the home pages share: a stand-in for the main window around the pages, a helper that
// answers on the real socket as the test tells it to, and a signed-in person with a history.

#include "app/navigation/EmptyViewController.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "helperlink/BrisktideHelperExport.h"
#include "helperlink/BrisktideHelperProtocol.h"
#include "helperlink/LinkListener.h"
#include "helperlink/LinkServiceNames.h"
#include "platform/Clock.h"
#include "records/BlockSession.h"
#include "records/BtConfig.h"
#include "screens/common/MainWindowHost.h"
#include "screens/home/AddSessionViewController.h"
#include "screens/home/FocusTimeViewController.h"
#include "screens/home/HomePages.h"
#include "screens/home/HomeViewController.h"
#include "screens/home/ScheduleSessionViewController.h"
#include "support/Eventually.h"
#include "support/qt/QtTestEnvironment.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Texts in failure messages.
inline std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << texts.join(QStringLiteral(", "));
}

namespace calmora::test {

// Runs the event loop until `condition` holds, for at most waitBound(`bound`) (generous: CI is a loaded
// machine, on which the built helper's start or a session's stop can take tens of seconds).
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    return QTest::qWaitFor(condition, static_cast<int>(waitBound(bound).count()));
}

// A session of blocklist `mode` that began `ago` before `now` and lasts `length`, as the helper runs it.
inline std::shared_ptr<BlockSession>
sessionStarted(std::chrono::seconds ago, std::chrono::seconds length, std::string mode,
               platform::TimePoint now = std::chrono::system_clock::now())
{
    auto session = std::make_shared<BlockSession>();
    session->mode = std::move(mode);
    session->startTime = session->actualStartTime = now - ago;
    session->endTime = *session->startTime + length;
    return session;
}

// The program's built-in blocklists in the base folder, as the main program installs them at launch.
inline void installBuiltinBlocklists()
{
    const std::filesystem::path source =
        std::filesystem::path(CALMORA_TEST_SOURCE_DIR) / "../../../resources/blocklists.json";
    const std::filesystem::path target = BtConfig::appSupportDirectory() + "/blocklists.json";
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}

// The main window as the pages see it: a page container that knows this area's pages (and placeholders
// for the pages of other areas), and records what the pages ask of the window.
class TestMainWindow : public NSNavigationContainerController, public MainWindowHost {
public:
    TestMainWindow() : NSNavigationContainerController(makeFactory(this)) { resize(980, 752); }

    // The clock the pages read, once set (before the pages are made).
    const platform::Clock* clock = nullptr;

    static PageFactory makeFactory(TestMainWindow* window)
    {
        PageFactory factory;
        addHomePages(factory);
        for (const char* other : {"DailyPerformance", "Share", "HomeFirstTime"})
            factory.add(QString::fromLatin1(other), [] { return std::make_unique<EmptyViewController>(); });
        addTimedPage<HomeViewController>(factory, "Home", window);
        addTimedPage<AddSessionViewController>(factory, "AddSession", window);
        addTimedPage<FocusTimeViewController>(factory, "FocusTime", window);
        addTimedPage<ScheduleSessionViewController>(factory, "ScheduleSession", window);
        return factory;
    }

    // The identifiers of the pages on the stack, bottom first.
    QStringList stack() const
    {
        QStringList identifiers;
        for (auto* page : viewControllers())
            identifiers.append(page->windowTitle().isEmpty() ? QStringLiteral("Empty") : page->windowTitle());
        return identifiers;
    }
    template <class Page>
    Page* top() const
    {
        return qobject_cast<Page*>(topViewController());
    }

    void showMainPages() override {}
    void showLoginPage() override {}
    void showSidebar(bool) override {}
    void refreshAccountView() override { ++accountRefreshes; }
    void deselectSidebar() override { ++sidebarDeselections; }
    void showMessageBox() override { messages.append(QStringLiteral("<saved>")); }
    void showMessage(const QString& text) override { messages.append(text); }
    void uploadAvatar(const QImage&) override {}

    int accountRefreshes = 0;
    int sidebarDeselections = 0;
    QStringList messages;

private:
    template <class Page>
    static void addTimedPage(PageFactory& factory, const char* identifier, TestMainWindow* window)
    {
        factory.add(QString::fromLatin1(identifier), [window] {
            auto page = std::make_unique<Page>();
            if (window->clock)
                page->clock = window->clock;
            return page;
        });
    }
};

// A helper that answers on the helper's real socket with the replies the test sets; an absent reply means
// the helper stays silent. It records what it was asked.
class FakeHelper final : public BrisktideHelperProtocol {
public:
    std::optional<std::string> activeSessionReply = R"({"error": "No block executor"})";
    std::optional<std::string> executeReply = R"({"error": "OK"})";
    std::optional<std::string> stopReply = R"({"error": "OK"})";

    std::vector<std::string> executed()
    {
        std::lock_guard lock(m_mutex);
        return m_executed;
    }
    int scheduleReloads()
    {
        std::lock_guard lock(m_mutex);
        return m_scheduleReloads;
    }
    void setActiveSessionReply(std::optional<std::string> reply)
    {
        std::lock_guard lock(m_mutex);
        activeSessionReply = std::move(reply);
    }

    void queryVersionWith(TextReply reply) override { reply(R"({"version": "test"})"); }
    void setAppEndpoint(const LinkEndpoint&) override {}
    void queryConfigWith(DictionaryReply reply) override { reply({{"enableProxy", false}}); }
    void setConfig(const nlohmann::json&) override {}
    void exitHelper() override {}
    void initializeWithBundlePath(const std::string&) override {}
    void reloadUserWithUserId(const std::string&, TextReply reply) override { reply(R"({"error": "OK"})"); }
    void synchronizeNow() override {}
    void executeSessionWithSessionJson(const std::string& json, TextReply reply) override
    {
        std::lock_guard lock(m_mutex);
        m_executed.push_back(json);
        if (executeReply)
            reply(*executeReply);
    }
    void queryActiveSessionWithReply(TextReply reply) override
    {
        std::lock_guard lock(m_mutex);
        if (activeSessionReply)
            reply(*activeSessionReply);
    }
    void stopCurrentSessionWithReply(TextReply reply) override
    {
        if (stopReply)
            reply(*stopReply);
    }
    void reloadSessionScheduleWithUserId(const std::string&, TextReply reply) override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_scheduleReloads;
        }
        reply(R"({"error": "OK"})");
    }
    void reloadBlocklistWithUuid(const std::string&) override {}
    void debugNotification() override {}

private:
    std::mutex m_mutex;
    std::vector<std::string> m_executed;
    int m_scheduleReloads = 0;
};

// Serves a FakeHelper on the helper's socket for the object's lifetime.
class FakeHelperService {
public:
    FakeHelperService()
        : m_listener(std::string(kHelperServiceName),
                     [](const std::string& line) { std::cout << line << std::endl; })
    {
        class Delegate final : public LinkListener::Delegate {
        public:
            explicit Delegate(std::shared_ptr<FakeHelper> helper) : m_helper(std::move(helper)) {}
            bool shouldAcceptNewConnection(LinkListener&, LinkServerConnection& connection) override
            {
                connection.setExportedObject(std::make_shared<BrisktideHelperExport>(m_helper));
                return true;
            }

        private:
            std::shared_ptr<FakeHelper> m_helper;
        };
        m_listener.setDelegate(std::make_shared<Delegate>(helper));
        std::string error;
        if (!m_listener.resume(error))
            ADD_FAILURE() << "fake helper: " << error;
    }
    ~FakeHelperService() { m_listener.invalidate(); }

    const std::shared_ptr<FakeHelper> helper = std::make_shared<FakeHelper>();

private:
    LinkListener m_listener;
};

} // namespace calmora::test
