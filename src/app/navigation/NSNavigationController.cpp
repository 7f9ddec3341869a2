/*
 * Tells a page which container shows it and runs its load hook at most once.
 */
#include "app/navigation/NSNavigationController.h"

#include "app/navigation/NSNavigationContainerController.h"

namespace calmora {

NSNavigationController::NSNavigationController(QWidget* parent) : QWidget(parent) {}

NSNavigationContainerController* NSNavigationController::navigationController() const
{
    return m_navigationController;
}

void NSNavigationController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // Set first, so a call from inside viewDidLoad returns at once.
    m_viewLoaded = true;
    viewDidLoad();
}

} // namespace calmora
