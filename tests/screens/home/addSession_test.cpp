// The page "AddSession" against a sample account and a helper on the real socket.
#include "HomeTestSupport.h"

#include "SampleAccount.h"
#include "app/controls/GreenButton.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/style/Translations.h"
#include "records/BlockSession.h"
#include "screens/home/AddSessionViewController.h"
#include "screens/home/FocusTimeViewController.h"
#include "support/qt/QtTestEnvironment.h"

#include <QAccessible>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

using namespace calmora;
using namespace std::chrono;

namespace {

// Each test gets its own account, a fake helper on the socket and a window; it sets the helper's
// replies, opens the page and then checks the page stack, the messages and what the helper was
// sent.
class AddSessionTest : public test::QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        sample::SampleAccountOptions options;
        options.daysOfHistory = 3;
        // The id carries the test's name, as in "add-FirstSessionMarkIsSetOnce", so tests do not
        // share an account.
        options.userId =
            std::string("add-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        sample::fillSampleAccount(options);
        test::installBuiltinBlocklists();
        window.show();
    }
    void TearDown() override
    {
        // The pages go first, while the environment they were made in still stands; the base class
        // takes that down next.
        window.popAll();
        QtTest::TearDown();
    }

    // The immediate page above the home page, its menu filled and the helper's answer in.
    AddSessionViewController& openPage()
    {
        window.pushController(QStringLiteral("Home"));
        window.pushController(QStringLiteral("AddSession"));
        auto* page = window.top<AddSessionViewController>();
        // The spies are attached before the event loop runs again, so answers delivered by the
        // loop are caught. Both are needed: the blocklists fill the menu, and the helper's answer
        // decides whether the start button is enabled.
        QSignalSpy loaded(page, &AddSessionViewController::blocklistsLoaded);
        QSignalSpy answered(page, &AddSessionViewController::activeSessionAnswered);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a timeout is recorded
        // as a failure and the page is still returned.
        EXPECT_TRUE(test::waitFor([&] { return loaded.count() && answered.count(); }));
        return *page;
    }
    BlockSessionPtr sentSession(std::size_t index = 0)
    {
        // Works on a copy taken under the helper's lock; gives null if the helper received no more
        // than `index` sessions.
        const auto executed = helper.helper->executed();
        return executed.size() > index ? BlockSession::fromJson(executed[index]) : nullptr;
    }

    // Declared before the window so that the socket is served before any page can ask, and until
    // the window is gone, as members are destroyed in reverse order.
    test::FakeHelperService helper;
    test::TestMainWindow window;
};

TEST_F(AddSessionTest, MenusOfferTheDurationsAndTheBlocklists)
{
    auto& page = openPage();
    QStringList durations;
    for (int i = 0; i < page.elapsedTimeButton->count(); ++i)
        durations.append(page.elapsedTimeButton->itemText(i));
    EXPECT_EQ(durations, (QStringList{"2 minutes", "5 minutes", "10 minutes", "15 minutes", "30 minutes",
                                      "1 hour", "2 hours"}));
    EXPECT_EQ(page.modeButton->currentIndex(), 0);
    EXPECT_EQ(page.modeButton->currentText(), "Social Media");
    EXPECT_TRUE(page.startNowButton->isEnabled());
}

TEST_F(AddSessionTest, StartSendsTheSessionAndShowsItRunningInPlaceOfThePage)
{
    auto& page = openPage();
    // Index 5 is "1 hour" in the menu, hence the 3600 seconds expected below.
    page.elapsedTimeButton->setCurrentIndex(5);
    QTest::mouseClick(page.startNowButton, Qt::LeftButton);
    // The running page takes the place of this one instead of going on top, so Home lies directly
    // beneath it.
    ASSERT_TRUE(test::waitFor([&] {
        return window.stack() == QStringList({"Home", "FocusTime"});
    })) << window.stack().join(',');

    const auto sent = sentSession();
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent->endTime - *sent->startTime, seconds(3600));
    EXPECT_EQ(sent->startTime, sent->actualStartTime);
    EXPECT_EQ(sent->mode, "Social Media");
    // The running page must hold the very session the helper received, matched by its id.
    EXPECT_EQ(window.top<FocusTimeViewController>()->navigationData().session()->sessionId, sent->sessionId);
    EXPECT_EQ(window.accountRefreshes, 1);
    EXPECT_EQ(QSettings().value("homeFirstTime"), QVariant(QStringLiteral("true")));
}

TEST_F(AddSessionTest, FirstSessionMarkIsSetOnce)
{
    // A value no start would write, so an overwrite would show.
    QSettings().setValue("homeFirstTime", QStringLiteral("earlier"));
    auto& page = openPage();
    page.startSession();
    ASSERT_TRUE(test::waitFor([&] { return window.stack().last() == "FocusTime"; }));
    EXPECT_EQ(QSettings().value("homeFirstTime"), QVariant(QStringLiteral("earlier")));
}

// The helper refuses, or stays silent past the bound: no running page, and the person is told why.
TEST_F(AddSessionTest, RefusedOrUnansweredStartKeepsThePage)
{
    helper.helper->executeReply = R"({"error": "blockExecutor is terminating"})";
    auto& page = openPage();
    QSignalSpy failed(&page, &AddSessionViewController::startFailed);
    page.startSession();
    ASSERT_TRUE(test::waitFor([&] { return failed.count() == 1; }));
    // The helper's own words follow the fixed opening when the page has no wording for that
    // refusal.
    EXPECT_EQ(window.messages, QStringList{"The session could not start: blockExecutor is terminating"});
    EXPECT_EQ(window.stack(), QStringList({"Home", "AddSession"}));
    EXPECT_TRUE(page.startNowButton->isEnabled());

    // A refusal the person can act on is told in words of its own.
    helper.helper->executeReply = R"({"error": "No signed-in user could be read"})";
    page.startSession();
    ASSERT_TRUE(test::waitFor([&] { return failed.count() == 2; }));
    EXPECT_EQ(window.messages.last(), "The session could not start: the signed-in account could not be read. "
                                      "Sign out and sign in again.");

    // Without a reply the helper stays silent, so the start ends only when the page's own time
    // limit runs out.
    helper.helper->executeReply.reset();
    page.startSession();
    EXPECT_FALSE(page.startNowButton->isEnabled()); // one start at a time
    ASSERT_TRUE(test::waitFor([&] { return failed.count() == 3; }));
    EXPECT_EQ(window.messages.last(), "The session could not start: the helper did not answer.");
    EXPECT_EQ(window.stack(), QStringList({"Home", "AddSession"}));
    EXPECT_TRUE(page.startNowButton->isEnabled());
}

TEST_F(AddSessionTest, RunningSessionDisablesTheStart)
{
    BlockSession running;
    running.mode = "Games";
    running.startTime = running.actualStartTime = system_clock::now();
    // The session ends five minutes from now, so it is still running when the page asks. The reply
    // is set before the page opens because the page asks on opening.
    running.endTime = *running.startTime + minutes(5);
    helper.helper->setActiveSessionReply(running.toJsonString());
    auto& page = openPage();
    EXPECT_FALSE(page.startNowButton->isEnabled());
    // A running session blocks only an immediate start; planning a later one stays possible.
    EXPECT_TRUE(page.scheduleButton->isEnabled());
}

// Every name assistive technology reads out in the window that has blanks around it.
QStringList namesWithBlanks(QAccessibleInterface* node, int depth = 0)
{
    QStringList found;
    // Stops at missing nodes and below depth 40, so a tree that leads back into itself cannot
    // recurse forever.
    if (!node || depth > 40)
        return found;
    const QString name = node->text(QAccessible::Name);
    if (name != name.trimmed())
        found.append(QLatin1Char('"') + name + QLatin1Char('"'));
    for (int i = 0; i < node->childCount(); ++i)
        found += namesWithBlanks(node->child(i), depth + 1);
    return found;
}

TEST_F(AddSessionTest, NamesReadOutHaveNoBlanksAroundThem)
{
    for (const auto& [locale, schedule] :
         {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Schedule for later")},
          std::pair{QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("稍后安排")}}) {
        // The language is installed before the page is made, so its texts are created in that
        // language.
        installTranslations(locale);
        auto& page = openPage();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(page.scheduleButton)->text(QAccessible::Name),
                  schedule);
        EXPECT_EQ(namesWithBlanks(QAccessible::queryAccessibleInterface(&window)), QStringList());
        // Empties the stack, since openPage() pushes Home and AddSession again in the next round.
        window.popAll();
    }
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(AddSessionTest, ScheduleButtonReplacesThePageWithAnEmptyEditor)
{
    auto& page = openPage();
    QTest::mouseClick(page.scheduleButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return window.stack() == QStringList({"Home", "ScheduleSession"}); }));
    // Empty navigation data means no existing session is handed to the editor.
    EXPECT_TRUE(window.topViewController()->navigationData().isEmpty());
}

} // namespace
