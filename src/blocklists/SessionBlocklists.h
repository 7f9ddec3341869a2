#pragma once

#include "blocklists/BlocklistManager.h"

#include <optional>
#include <string>

namespace calmora {

// The store a session takes its blocklist from (by the session's mode, with getBlocklistByName): the
// folder of the user the session is recorded for. Without a signed-in user there is no folder of stored
// blocklists; the users folder itself holds no store, which leaves the built-in blocklists.
BlocklistManager openSessionBlocklists(const std::optional<std::string>& userFolder);

} // namespace calmora
