#pragma once

#include "app/navigation/NavigationData.h"

#include <QPointer>
#include <QWidget>

namespace calmora {

class NSNavigationContainerController;

// The base of every page. A page is its own view; the container shows the page on top of its stack.
//
// The container runs a page's hooks in this order: at a push, the data and the container are set first,
// then viewDidLoad (once, on the first push), viewWillAppear, the view enters the container,
// viewDidAppear, and only then is the page on the stack. A page that gets covered or removed while it
// shows gets viewWillDisappear, leaves the container, then viewDidDisappear. A page uncovered by a pop
// gets viewWillAppear and viewDidAppear again, with the state and data it had.
class NSNavigationController : public QWidget {
    Q_OBJECT
public:
    explicit NSNavigationController(QWidget* parent = nullptr);

    // The container that shows the page; none once the page has left the stack.
    NSNavigationContainerController* navigationController() const;
    // The data of the push that showed the page; empty when none was given.
    const NavigationData& navigationData() const { return m_navigationData; }

    // Called by the main window on its top page when the window appears; nothing unless a page overrides it.
    virtual void pageWillAppear() {}

    bool isViewLoaded() const { return m_viewLoaded; }
    // Runs viewDidLoad the first time.
    void loadViewIfNeeded();

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

private:
    friend class NSNavigationContainerController;

    QPointer<NSNavigationContainerController> m_navigationController;
    NavigationData m_navigationData;
    bool m_viewLoaded = false;
};

} // namespace calmora
