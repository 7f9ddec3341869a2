#include "app/navigation/NSNavigationContainerController.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include <iostream>
#include <utility>

namespace calmora {

NSNavigationContainerController::NSNavigationContainerController(PageFactory factory, QWidget* parent)
    : QWidget(parent), m_factory(std::move(factory))
{
}

NSNavigationContainerController::~NSNavigationContainerController()
{
    // The stacked widget owns the pages; it may sit in a container view outside this widget's tree, and
    // no page may outlive the container that it refers to.
    m_viewControllers.clear();
    delete m_stack.data();
}

NSNavigationController* NSNavigationContainerController::topViewController() const
{
    return m_viewControllers.isEmpty() ? nullptr : m_viewControllers.last();
}

QWidget* NSNavigationContainerController::target()
{
    return m_containerView ? m_containerView.data() : this;
}

void NSNavigationContainerController::setContainerView(QWidget* view)
{
    m_containerView = view;
    if (m_stack)
        pageStack(); // moves into the new container view
}

QStackedWidget* NSNavigationContainerController::pageStack()
{
    QWidget* into = target();
    if (!m_stack) {
        m_stack = new QStackedWidget(into);
        m_stack->setObjectName(QStringLiteral("pageStack"));
    }
    if (m_stack->parentWidget() != into)
        m_stack->setParent(into);
    QLayout* layout = into->layout();
    if (!layout) {
        layout = new QVBoxLayout(into);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (layout->indexOf(m_stack) < 0)
        layout->addWidget(m_stack);
    m_stack->show();
    return m_stack;
}

void NSNavigationContainerController::embedPageView(QWidget* view)
{
    QStackedWidget* stack = pageStack();
    if (stack->indexOf(view) < 0)
        stack->addWidget(view);
    stack->setCurrentWidget(view);
    view->show(); // a page covered while it was current was hidden by hand
}

void NSNavigationContainerController::pushController(const QString& identifier, const NavigationData& data)
{
    std::unique_ptr<NSNavigationController> page = m_factory.make(identifier);
    if (!page) {
        std::cout << "Failed to find view controller " << identifier.toStdString()
                  << " in storyboard, or it is not a NSNavigationController" << std::endl;
        return;
    }
    page->setObjectName(identifier);
    push(std::move(page), data);
}

void NSNavigationContainerController::push(std::unique_ptr<NSNavigationController> page,
                                           const NavigationData& data)
{
    if (!page)
        return;
    if (NSNavigationController* covered = topViewController())
        coverPage(covered);
    NSNavigationController* shown = page.release(); // the stack owns it from here
    shown->m_navigationData = data;
    shown->m_navigationController = this;
    shown->loadViewIfNeeded();
    showPage(shown);
    if (QWidget* holder = shown->parentWidget())
        holder->setObjectName(shown->windowTitle());
    m_viewControllers.append(shown);
    // A page deleted by someone else leaves the stack instead of dangling on it.
    connect(shown, &QObject::destroyed, this, [this, shown] { m_viewControllers.removeAll(shown); });
    topPageChanged();
}

void NSNavigationContainerController::pop()
{
    if (m_viewControllers.isEmpty())
        return;
    NSNavigationController* removed = m_viewControllers.takeLast();
    coverPage(removed);
    releasePage(removed);
    if (NSNavigationController* uncovered = topViewController())
        showPage(uncovered);
    topPageChanged();
}

void NSNavigationContainerController::popAll()
{
    if (m_viewControllers.isEmpty())
        return;
    // Only the top page is in the window. It leaves the stacked widget last, so that the widget never
    // brings a covered page forward on the way.
    NSNavigationController* top = m_viewControllers.takeLast();
    coverPage(top);
    while (!m_viewControllers.isEmpty())
        releasePage(m_viewControllers.takeLast());
    releasePage(top);
    topPageChanged();
}

void NSNavigationContainerController::coverPage(NSNavigationController* page)
{
    page->viewWillDisappear();
    page->hide();
    page->viewDidDisappear();
}

void NSNavigationContainerController::showPage(NSNavigationController* page)
{
    page->viewWillAppear();
    embedPageView(page);
    page->viewDidAppear();
}

void NSNavigationContainerController::releasePage(NSNavigationController* page)
{
    page->m_navigationController = nullptr;
    if (m_stack)
        m_stack->removeWidget(page);
    page->deleteLater();
}

} // namespace calmora
