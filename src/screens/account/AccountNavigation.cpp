/*
 * Swaps the whole page stack of a container for one new page, leaving no earlier page underneath
 * to return to.
 */
#include "screens/account/AccountNavigation.h"

#include "app/navigation/NSNavigationContainerController.h"

namespace calmora {

void replaceAllPages(NSNavigationController* page, const QString& identifier)
{
    if (auto* container = page ? page->navigationController() : nullptr) {
        container->popAll();
        container->pushController(identifier);
    }
}

} // namespace calmora
