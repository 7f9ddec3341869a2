#pragma once

#include <QString>

namespace calmora {

class NSNavigationController;

// Replaces every page of `page`'s container with a new page of `identifier`; nothing when the page is not
// in a container.
void replaceAllPages(NSNavigationController* page, const QString& identifier);

} // namespace calmora
