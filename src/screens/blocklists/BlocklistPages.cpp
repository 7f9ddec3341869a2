/*
 * Registers a maker for each blocklist page under the name by which the page is pushed; a
 * controller is built when its maker is called, not here.
 */
#include "screens/blocklists/BlocklistPages.h"

#include "app/navigation/PageFactory.h"
#include "screens/blocklists/BlocklistsViewController.h"
#include "screens/blocklists/EditListViewController.h"

namespace calmora {

void addBlocklistPages(PageFactory& factory)
{
    factory.add(QStringLiteral("Blocklists"), [] { return std::make_unique<BlocklistsViewController>(); });
    factory.add(QStringLiteral("EditList"), [] { return std::make_unique<EditListViewController>(); });
}

} // namespace calmora
