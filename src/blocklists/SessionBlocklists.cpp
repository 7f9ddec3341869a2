/*
 * Builds the manager on the given user folder, or on "/users" under the application support
 * directory when there is none.
 */
#include "blocklists/SessionBlocklists.h"

#include "records/BtConfig.h"

namespace calmora {

BlocklistManager openSessionBlocklists(const std::optional<std::string>& userFolder)
{
    return BlocklistManager(userFolder.value_or(BtConfig::appSupportDirectory() + "/users"), true);
}

} // namespace calmora
