#pragma once

// A signed-in person's session history in a temporary base folder, for the performance page tests.

#include "StandinHarness.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "network/ServerRequest.h"
#include "platform/LocalCalendar.h"
#include "records/BtConfig.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "screens/common/MainWindowHost.h"
#include "screens/common/PageDialogs.h"
#include "screens/performance/PerformancePages.h"
#include "support/qt/QtTestEnvironment.h"

#include <QTest>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace calmora::test {

inline platform::TimePoint localTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    platform::LocalDateTime fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    fields.hour = hour;
    fields.minute = minute;
    return platform::fromLocalDateTime(fields);
}

// Writes finished sessions into the history of `userId` (the folder is made when missing).
class HistoryWriter {
public:
    explicit HistoryWriter(const std::string& userId)
        : m_folderMade(std::filesystem::create_directories(*User::userFolderFor(userId)) || true),
          m_history(std::optional<std::string>(userId), false)
    {
    }

    // A session that really ran from `start` for `length`.
    void add(platform::TimePoint start, std::chrono::milliseconds length, std::int64_t apps = 0,
             std::int64_t websites = 0)
    {
        SessionHistoryItem item;
        item.sessionId = "S" + std::to_string(++m_count);
        item.mode = "Deep work";
        item.startTime = start;
        item.endTime = start + length;
        item.actualStartTime = start;
        item.actualEndTime = start + length;
        item.numTimesBlockingApp = apps;
        item.numTimesBlockingWebsite = websites;
        m_history.insert(item);
    }

    SessionHistory& history() { return m_history; }

private:
    bool m_folderMade;
    SessionHistory m_history;
    int m_count = 0;
};

// Makes `userId` the signed-in user, with a token when one is given.
inline void signIn(const std::string& userId, const std::string& accessToken = {})
{
    auto user = std::make_shared<User>(userId);
    if (!accessToken.empty())
        user->setToken(std::make_shared<const Auth0Token>(accessToken));
    User::setCurrent(user);
}

// The main window as the pages see it: a page container with the performance pages that records what
// the pages ask of it.
class RecordingHost : public NSNavigationContainerController, public MainWindowHost {
public:
    RecordingHost() : NSNavigationContainerController(factory()) { resize(960, 720); }

    static PageFactory factory()
    {
        PageFactory pages;
        addPerformancePages(pages);
        return pages;
    }

    void showMainPages() override { calls << QStringLiteral("showMainPages"); }
    void showLoginPage() override {}
    void showSidebar(bool) override {}
    void refreshAccountView() override {}
    void deselectSidebar() override { calls << QStringLiteral("deselectSidebar"); }
    void showMessageBox() override {}
    void showMessage(const QString& text) override { messages << text; }
    void uploadAvatar(const QImage&) override {}

    QStringList calls;
    QStringList messages;
};

// Dialogs that answer at once: the save dialog with `savePath` (cancelled when it is empty); the browser
// takes every address.
class AnsweringDialogs final : public PageDialogs {
public:
    void openFile(QWidget*, const QString&, const QStringList&, PathChosen) override {}
    void saveFile(QWidget*, const QString&, const QString& suggestedPath, const QStringList& filters,
                  PathChosen chosen) override
    {
        suggested << suggestedPath;
        saveFilters = filters;
        if (!savePath.isEmpty())
            chosen(savePath);
    }
    void information(QWidget*, const QString& text, const QString&, std::function<void()> closed) override
    {
        alerts << text;
        if (closed)
            closed();
    }
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }

    QString savePath;
    QStringList suggested;
    QStringList saveFilters;
    QStringList alerts;
    std::vector<QUrl> opened;
};

// Waits (processing events) until `condition` holds; generous, for a loaded machine.
template <typename Condition>
bool waitFor(Condition condition)
{
    return QTest::qWaitFor(condition, 60000);
}

// A page test: an empty base folder pointed at the stand-in service, answering dialogs, and a recording
// main window.
class PerformancePageTest : public QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        std::filesystem::remove_all(BtConfig::appSupportDirectory());
        standin.writeServiceJson(BtConfig::appSupportDirectory());
        ServerRequest::setShared(nullptr);
        User::setCurrent(nullptr);
        setPageDialogs(dialogs);
        host = std::make_unique<RecordingHost>();
        host->show();
    }
    void TearDown() override
    {
        host.reset();
        setPageDialogs(nullptr);
        User::setCurrent(nullptr);
        QtTest::TearDown();
    }

    template <typename Page>
    Page& show(const QString& identifier)
    {
        host->popAll();
        host->pushController(identifier);
        auto* page = qobject_cast<Page*>(host->topViewController());
        EXPECT_NE(page, nullptr) << identifier.toStdString();
        return *page;
    }

    standin::StandinHarness standin;
    std::shared_ptr<AnsweringDialogs> dialogs = std::make_shared<AnsweringDialogs>();
    std::unique_ptr<RecordingHost> host;
};

} // namespace calmora::test
