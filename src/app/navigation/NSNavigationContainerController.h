#pragma once

#include "app/navigation/NSNavigationController.h"
#include "app/navigation/PageFactory.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace calmora {

// Shows one page at a time: the top of its page stack fills the container view, and the pages below keep
// their state and data while they are covered. The pages live in a QStackedWidget that fills the
// container view; it parents them and shows the top one. Main thread only.
//
// A page that leaves the stack is deleted later by the event loop, never inside the call that removed it,
// so a page may pop itself from one of its own slots. Anything else that keeps a page must hold it in a
// QPointer.
class NSNavigationContainerController : public QWidget {
    Q_OBJECT
public:
    explicit NSNavigationContainerController(PageFactory factory = {}, QWidget* parent = nullptr);
    ~NSNavigationContainerController() override;

    // The page stack, top page last.
    const QList<NSNavigationController*>& viewControllers() const { return m_viewControllers; }
    NSNavigationController* topViewController() const;

    // The widget the top page fills; the container itself while none is set.
    QWidget* containerView() const { return m_containerView; }
    void setContainerView(QWidget* view);
    // The stacked widget that holds the pages inside the container view.
    QStackedWidget* pageStack();

    const PageFactory& pageFactory() const { return m_factory; }

    // Makes the view the shown page of the stacked widget, which fills the container view edge to edge.
    virtual void embedPageView(QWidget* view);
    // Makes the page with the identifier, which it carries as its object name, and pushes it. An unknown
    // identifier prints a line to standard output and changes nothing.
    virtual void pushController(const QString& identifier, const NavigationData& data = {});
    // Makes the page the top of the stack and shows it; the stack takes the page.
    virtual void push(std::unique_ptr<NSNavigationController> page, const NavigationData& data = {});
    // Removes the top page and shows the one below it, if any.
    virtual void pop();
    // Removes every page; nothing is shown afterwards.
    virtual void popAll();

protected:
    // Runs after every push and pop, once the new top page shows (or, after popAll, with no page at all):
    // what depends on the page shown follows it here, whichever way the page came to the top.
    virtual void topPageChanged() {}

private:
    QWidget* target();
    void coverPage(NSNavigationController* page);
    void showPage(NSNavigationController* page);
    void releasePage(NSNavigationController* page);

    PageFactory m_factory;
    QPointer<QWidget> m_containerView;
    QPointer<QStackedWidget> m_stack;
    QList<NSNavigationController*> m_viewControllers;
};

} // namespace calmora
