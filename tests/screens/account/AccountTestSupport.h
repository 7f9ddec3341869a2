#pragma once

// Shared set-up of the account page tests: the stand-in service over loopback, pointed at by the base
// folder's service.json; a main window that records what the pages ask of it; page dialogs that answer
// at once; the real helper program where a test needs it.

#include "StandinHarness.h"
#include "app/navigation/EmptyViewController.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "helperlink/HelperProxy.h"
#include "network/ServerRequest.h"
#include "records/BtConfig.h"
#include "records/User.h"
#include "screens/account/AccountPages.h"
#include "screens/common/MainWindowHost.h"
#include "screens/common/PageDialogs.h"
#include "screens/common/WechatSignInWindow.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/qt/QtTestEnvironment.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QSettings>
#include <QTest>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <future>
#include <memory>

extern char** environ;

namespace calmora::test {

// Processes events until `condition` holds (or the generous bound passes).
inline bool eventuallyOnGui(const std::function<bool()>& condition)
{
    return eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    });
}

// How many requests the stand-in has had for `path`.
inline std::size_t countRequests(standin::StandinHarness& standin, const std::string& path)
{
    std::size_t count = 0;
    for (const auto& request : standin->requests())
        count += request.path == path ? 1 : 0;
    return count;
}

// True once the background work a page started has answered (its watchers are gone).
inline bool backgroundWorkDone(QObject* page)
{
    return eventuallyOnGui([page] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page->findChildren<QFutureWatcherBase*>().isEmpty();
    });
}

// The main window as the pages see it: a page container with the account pages (and placeholders for the
// pages they open) that records every call of the pages, in order.
class RecordingMainWindow : public NSNavigationContainerController, public MainWindowHost {
public:
    RecordingMainWindow() : NSNavigationContainerController(factory()) { resize(1000, 700); }

    static PageFactory factory()
    {
        PageFactory pages;
        addAccountPages(pages);
        for (const char* id : {"Home", "AddSession"})
            pages.add(QString::fromLatin1(id), [] { return std::make_unique<EmptyViewController>(); });
        return pages;
    }

    void pushController(const QString& identifier, const NavigationData& data = {}) override
    {
        NSNavigationContainerController::pushController(identifier, data);
        if (auto* page = topViewController())
            page->setObjectName(identifier);
    }
    QString topPageId() const { return topViewController() ? topViewController()->objectName() : QString(); }

    void showMainPages() override { calls.push_back("showMainPages"); }
    void showLoginPage() override { calls.push_back("showLoginPage"); }
    void showSidebar(bool visible) override { calls.push_back(visible ? "showSidebar" : "hideSidebar"); }
    void refreshAccountView() override { calls.push_back("refreshAccountView"); }
    void deselectSidebar() override { calls.push_back("deselectSidebar"); }
    void showMessageBox() override { calls.push_back("showMessageBox"); }
    void showMessage(const QString&) override { calls.push_back("showMessage"); }
    void uploadAvatar(const QImage& image) override
    {
        calls.push_back("uploadAvatar");
        uploaded = image;
    }

    std::vector<std::string> calls;
    QImage uploaded;
};

// Dialogs that answer at once: the file chooser with `chosenPath` (or cancels when it is empty), the
// alert closes as it opens, the browser takes every address.
class AnsweringDialogs : public PageDialogs {
public:
    void openFile(QWidget*, const QString& title, const QStringList& filters, PathChosen chosen) override
    {
        openFileTitles.push_back(title);
        openFileFilters = filters;
        if (!chosenPath.isEmpty())
            chosen(chosenPath);
    }
    void saveFile(QWidget*, const QString&, const QString&, const QStringList&, PathChosen) override {}
    void information(QWidget*, const QString& text, const QString& informativeText,
                     std::function<void()> closed) override
    {
        alerts.push_back(text + QStringLiteral(" | ") + informativeText);
        if (closed)
            closed();
    }
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }

    QString chosenPath;
    QStringList openFileTitles;
    QStringList openFileFilters;
    QStringList alerts;
    std::vector<QUrl> opened;
};

// A page test: empty user defaults, nobody signed in, the stand-in as the web API and identity service,
// answering dialogs, and a recording main window.
class AccountPageTest : public QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        std::filesystem::remove_all(BtConfig::appSupportDirectory());
        standin.writeServiceJson(BtConfig::appSupportDirectory());
        ServerRequest::setShared(nullptr);
        User::setCurrent(nullptr);
        WechatSignInWindow::shared().cancel();
        setPageDialogs(dialogs);
        window = std::make_unique<RecordingMainWindow>();
        window->show();
        // Focus, and with it the password field's editor, only comes to an active window.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        setPageDialogs(nullptr);
        User::setCurrent(nullptr);
        QtTest::TearDown();
    }

    // Shows the page of `identifier` as the only page and returns it.
    template <typename Page>
    Page& show(const QString& identifier)
    {
        window->popAll();
        window->pushController(identifier);
        auto* page = dynamic_cast<Page*>(window->topViewController());
        EXPECT_NE(page, nullptr) << identifier.toStdString();
        return *page;
    }

    std::size_t requestCount(const std::string& path) { return countRequests(standin, path); }

    static std::filesystem::path currentUserFile() { return User::currentUserFilePath(); }

    standin::StandinHarness standin;
    std::shared_ptr<AnsweringDialogs> dialogs = std::make_shared<AnsweringDialogs>();
    std::unique_ptr<RecordingMainWindow> window;
};

// The built helper program, running in the test's home until the object goes.
class RunningHelper {
public:
    RunningHelper()
    {
        const std::filesystem::path program =
            std::filesystem::path(CALMORA_BUNDLE_DIR) /
            "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            m_pid = 0;
    }
    ~RunningHelper()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunningHelper(const RunningHelper&) = delete;
    RunningHelper& operator=(const RunningHelper&) = delete;

    // True once the helper answers on its socket.
    bool answers() const
    {
        return m_pid > 0 && eventually([] {
                   auto replied = std::make_shared<std::promise<void>>();
                   auto answer = replied->get_future();
                   HelperProxy::sendRequest([replied](BrisktideHelperProtocol& helper) {
                       helper.queryVersionWith([replied](const std::string&) { replied->set_value(); });
                   });
                   return answer.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
               });
    }

    // The helper's log so far.
    static std::string log()
    {
        std::error_code ignored;
        const auto path = std::filesystem::path(BtConfig::appSupportDirectory()) / "log/helper.log";
        return std::filesystem::exists(path, ignored) ? readFile(path) : std::string();
    }

private:
    pid_t m_pid = 0;
};

} // namespace calmora::test
