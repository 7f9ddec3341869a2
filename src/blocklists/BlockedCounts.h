#pragma once

#include <cstdint>

#include "values/Blocklist.h"

namespace calmora {

// What a blocklist row shows, counted on an expanded blocklist.

// The applications of all its application categories, whole or single.
std::int64_t countBlockedApps(const Blocklist& blocklist);
// The host names of its website categories, plus one per single website (whatever its host names),
// plus its own domains.
std::int64_t countBlockedWebsites(const Blocklist& blocklist);

} // namespace calmora
