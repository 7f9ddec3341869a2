/*
 * Checks a stack of pages addressed by name: pushController gets a page from a factory, pop and
 * popAll take pages off, and a stacked widget shows the top one. The pages write their hooks to
 * one shared log, so a test can compare the order of events across pages. Removed pages are
 * destroyed by deferred deletion, which the tests trigger by hand to see that a page outlives its
 * removal but not for long.
 */
#include "app/navigation/EmptyViewController.h"
#include "app/navigation/NSNavigationContainerController.h"

#include "support/qt/QtTestEnvironment.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace calmora {
namespace {

// A page that writes its hooks to a shared log, and can pop itself from its own button.
class LoggingPage : public NSNavigationController {
public:
    // The log is held by reference and has to outlive the page.
    LoggingPage(QString name, QStringList& log) : m_name(std::move(name)), m_log(log)
    {
        setWindowTitle(m_name);
        popButton = new QPushButton(QStringLiteral("Back"), this);
        connect(popButton, &QPushButton::clicked, this, [this] {
            // Works only because pop delays the deletion: the lambda uses m_name and m_log
            // afterwards, which a page deleted on the spot would no longer have.
            navigationController()->pop();
            // The page is still alive for the rest of its own slot.
            m_log.append(m_name + QStringLiteral(":after-pop"));
        });
    }

    QPushButton* popButton;
    // Data of the page itself; finding it unchanged after a pop shows that the covered page was
    // kept and not made again.
    int state = 0;

protected:
    void viewDidLoad() override { record(QStringLiteral("load")); }
    void viewWillAppear() override { record(QStringLiteral("willAppear")); }
    void viewDidAppear() override { record(QStringLiteral("didAppear")); }
    void viewWillDisappear() override { record(QStringLiteral("willDisappear")); }
    void viewDidDisappear() override { record(QStringLiteral("didDisappear")); }

private:
    void record(const QString& hook)
    {
        QString line = m_name + QLatin1Char(':') + hook;
        // Records the text as the page sees it in its load hook, which proves that the data is set
        // before the page loads.
        if (hook == QStringLiteral("load") && navigationData().text())
            line += QLatin1Char('=') + *navigationData().text();
        // On a push the page is not in viewControllers yet when this hook runs; when a pop brings
        // it back, it is. The suffix tells the two apart in the log.
        if (hook == QStringLiteral("willAppear") && navigationController() &&
            navigationController()->viewControllers().contains(this))
            line += QStringLiteral("(on stack)");
        m_log.append(line);
    }

    QString m_name;
    QStringList& m_log;
};

class NavigationTest : public test::QtTest {
protected:
    // The factory's lambdas capture this and use log. Members are initialised in declaration
    // order, so log and holder exist before the container and are destroyed after it.
    NavigationTest() : container(makeFactory())
    {
        container.setContainerView(&holder);
        container.resize(300, 200);
    }

    PageFactory makeFactory()
    {
        PageFactory factory;
        // The names are string literals, so the captured pointers stay valid however late a page
        // is made. Each call of the lambda makes a new page.
        for (const char* name : {"Home", "EditList"})
            factory.add(QString::fromLatin1(name), [this, name] {
                return std::make_unique<LoggingPage>(QString::fromLatin1(name), log);
            });
        return factory;
    }

    // The cast holds because this factory makes nothing but LoggingPage objects. Index 0 is the
    // bottom of the stack.
    LoggingPage* page(int index) { return static_cast<LoggingPage*>(container.viewControllers().at(index)); }
    // Deferred deletions are not carried out by ordinary event processing at this level, so they
    // are asked for by type.
    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QStringList log;
    QWidget holder;
    NSNavigationContainerController container;
};

TEST_F(NavigationTest, PushCoversThePageBelowAndPopShowsItAgainWithItsStateAndData)
{
    container.pushController(QStringLiteral("Home"), QStringLiteral("first"));
    page(0)->state = 7;
    container.pushController(QStringLiteral("EditList"), QStringLiteral("Work"));

    ASSERT_EQ(container.viewControllers().size(), 2);
    QStackedWidget* stack = container.pageStack();
    EXPECT_EQ(stack->parentWidget(), &holder);
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->currentWidget(), page(1));
    EXPECT_EQ(page(0)->parentWidget(), stack);
    // isHidden rather than isVisible: the holder is never shown in this test, so isVisible would
    // be false for both pages.
    EXPECT_TRUE(page(0)->isHidden());
    EXPECT_FALSE(page(1)->isHidden());
    EXPECT_EQ(page(1)->navigationController(), &container);
    // The stacked widget takes its object name from the identifier of the page pushed last.
    EXPECT_EQ(stack->objectName(), QStringLiteral("EditList"));
    // The covered page finishes both of its disappear hooks before the new page even loads.
    EXPECT_EQ(log, (QStringList{"Home:load=first", "Home:willAppear", "Home:didAppear", "Home:willDisappear",
                                "Home:didDisappear", "EditList:load=Work", "EditList:willAppear",
                                "EditList:didAppear"}));

    log.clear();
    // A QPointer becomes null when its object is destroyed, so it can tell a page that was only
    // removed from one that is gone.
    QPointer<NSNavigationController> removed = page(1);
    container.pop();
    EXPECT_EQ(log, (QStringList{"EditList:willDisappear", "EditList:didDisappear",
                                "Home:willAppear(on stack)", "Home:didAppear"}));
    ASSERT_EQ(container.viewControllers().size(), 1);
    EXPECT_EQ(page(0)->state, 7);
    EXPECT_EQ(page(0)->navigationData().text(), QStringLiteral("first"));
    EXPECT_EQ(stack->currentWidget(), page(0));
    EXPECT_EQ(stack->count(), 1);
    EXPECT_FALSE(page(0)->isHidden());
    ASSERT_TRUE(removed);
    // Between the pop and its deletion the page is alive but detached: it no longer has a
    // navigation controller, though its data is still readable.
    EXPECT_EQ(removed->navigationController(), nullptr);
    EXPECT_EQ(removed->navigationData().text(), QStringLiteral("Work")); // left as it was
    runDeferredDeletes();
    EXPECT_FALSE(removed);
}

TEST_F(NavigationTest, PopAllEmptiesTheStackAndANewPushStartsWithItsOwnData)
{
    container.pushController(QStringLiteral("Home"), 5);
    // The same identifier may be on the stack twice; each push makes its own page, and this one
    // gets no data.
    container.pushController(QStringLiteral("Home"));
    container.pushController(QStringLiteral("EditList"));
    holder.show();
    QPointer<NSNavigationController> covered = page(0);
    int shownAgain = 0;
    QObject::connect(container.pageStack(), &QStackedWidget::currentChanged, &holder, [&](int index) {
        // An emptied stacked widget reports index -1, which is not a page coming forward and so is
        // not counted.
        if (index >= 0)
            ++shownAgain;
    });
    log.clear();
    container.popAll();
    EXPECT_TRUE(container.viewControllers().isEmpty());
    // Only the page that showed leaves the window, and no covered page comes forward on the way.
    EXPECT_EQ(log, (QStringList{"EditList:willDisappear", "EditList:didDisappear"}));
    EXPECT_EQ(shownAgain, 0);
    EXPECT_EQ(container.pageStack()->count(), 0);
    runDeferredDeletes();
    // The page at the bottom was never current during popAll, yet it has to be destroyed like the
    // top one.
    EXPECT_FALSE(covered);

    container.pushController(QStringLiteral("Home"));
    ASSERT_EQ(container.viewControllers().size(), 1);
    // The first Home carried 5; a new page under the same name must not inherit it.
    EXPECT_TRUE(page(0)->navigationData().isEmpty());
}

TEST_F(NavigationTest, UnknownIdentifierPrintsOnceAndChangesNothing)
{
    container.pushController(QStringLiteral("Home"));
    LoggingPage* shown = page(0);
    // The output is compared as a whole, so a second message or any other print would fail the
    // test.
    testing::internal::CaptureStdout();
    container.pushController(QStringLiteral("Nowhere"), QStringLiteral("x"));
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Failed to find view controller Nowhere in storyboard, or it is not a NSNavigationController\n");
    ASSERT_EQ(container.viewControllers().size(), 1);
    EXPECT_EQ(page(0), shown);
    EXPECT_FALSE(shown->isHidden());
}

TEST_F(NavigationTest, PopAndPopAllOnAnEmptyStackDoNothingAndPoppingTheLastPageShowsNothing)
{
    container.pop();
    container.popAll();
    container.pushController(QStringLiteral("Home"));
    container.pop();
    EXPECT_TRUE(container.viewControllers().isEmpty());
    runDeferredDeletes();
    // The search is recursive, so it also looks inside the stacked widget, where a page left
    // behind would be.
    EXPECT_TRUE(holder.findChildren<NSNavigationController*>().isEmpty());
}

TEST_F(NavigationTest, PageCanPopItselfFromItsOwnButton)
{
    container.pushController(QStringLiteral("Home"));
    container.pushController(QStringLiteral("EditList"));
    QPointer<LoggingPage> top = page(1);
    holder.show();
    log.clear();
    // The click runs the page's own slot, which pops the page while its button is still handling
    // the event.
    QTest::mouseClick(top->popButton, Qt::LeftButton);
    EXPECT_TRUE(log.contains(QStringLiteral("EditList:after-pop")));
    EXPECT_EQ(container.viewControllers().size(), 1);
    runDeferredDeletes();
    EXPECT_FALSE(top);
}

TEST_F(NavigationTest, PageDeletedElsewhereLeavesTheStack)
{
    container.pushController(QStringLiteral("Home"));
    container.pushController(QStringLiteral("EditList"));
    // Deleted without a pop: the container has to notice by itself and drop the pointer. The page
    // above moves down from index 1 to 0.
    delete page(0);
    ASSERT_EQ(container.viewControllers().size(), 1);
    EXPECT_EQ(page(0)->windowTitle(), QStringLiteral("EditList"));
}

TEST_F(NavigationTest, DefaultFactoryMakesTheEmptyPage)
{
    NSNavigationContainerController plain;
    // Made without a factory argument, the container still knows the name Empty.
    plain.pushController(QStringLiteral("Empty"));
    ASSERT_EQ(plain.viewControllers().size(), 1);
    EXPECT_NE(qobject_cast<EmptyViewController*>(plain.viewControllers().first()), nullptr);
    // No container view: the stacked widget fills the container itself.
    EXPECT_EQ(plain.pageStack()->parentWidget(), &plain);
    EXPECT_EQ(plain.pageStack()->currentWidget(), plain.viewControllers().first());
}

TEST(NavigationData, TellsWhichKindItHolds)
{
    const auto session = std::make_shared<BlockSession>();
    EXPECT_TRUE(NavigationData().isEmpty());
    EXPECT_EQ(NavigationData(QStringLiteral("Work")).text(), QStringLiteral("Work"));
    EXPECT_EQ(NavigationData(session).session(), session);
    EXPECT_EQ(NavigationData(90).integer(), 90);
    // The kinds are not converted into each other: 90 is not the text "90", nor the other way
    // round. Asking for the wrong kind gives an empty optional, or a null pointer for a session.
    EXPECT_EQ(NavigationData(90).text(), std::nullopt);
    EXPECT_EQ(NavigationData(QStringLiteral("90")).integer(), std::nullopt);
    EXPECT_EQ(NavigationData(90).session(), nullptr);
}

} // namespace
} // namespace calmora
