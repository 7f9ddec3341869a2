#include "app/navigation/NSNavigationContainerController.h"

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
    // Pages are children of the container view or of the container; a page whose view lives in another
    // widget's tree must not outlive the stack that owns it.
    const QList<NSNavigationController*> pages = std::exchange(m_viewControllers, {});
    for (NSNavigationController* page : pages)
        delete page;
}

NSNavigationController* NSNavigationContainerController::topViewController() const
{
    return m_viewControllers.isEmpty() ? nullptr : m_viewControllers.last();
}

QWidget* NSNavigationContainerController::target()
{
    return m_containerView ? m_containerView.data() : this;
}

void NSNavigationContainerController::embedPageView(QWidget* view)
{
    QWidget* into = target();
    QLayout* layout = into->layout();
    if (!layout) {
        layout = new QVBoxLayout(into);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    view->setParent(into);
    layout->addWidget(view);
    view->show();
}

void NSNavigationContainerController::pushController(const QString& identifier, const NavigationData& data)
{
    std::unique_ptr<NSNavigationController> page = m_factory.make(identifier);
    if (!page) {
        std::cout << "Failed to find view controller " << identifier.toStdString()
                  << " in storyboard, or it is not a NSNavigationController" << std::endl;
        return;
    }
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
}

void NSNavigationContainerController::popAll()
{
    bool showing = true; // only the top page is in the window
    while (!m_viewControllers.isEmpty()) {
        NSNavigationController* removed = m_viewControllers.takeLast();
        if (showing)
            coverPage(removed);
        showing = false;
        releasePage(removed);
    }
}

void NSNavigationContainerController::coverPage(NSNavigationController* page)
{
    page->viewWillDisappear();
    if (QWidget* holder = page->parentWidget(); holder && holder->layout())
        holder->layout()->removeWidget(page);
    page->hide();
    page->setParent(this); // off the window, still owned while it is on the stack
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
    page->deleteLater();
}

} // namespace calmora
