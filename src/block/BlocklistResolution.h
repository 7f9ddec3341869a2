#pragma once

#include "values/Blocklist.h"

#include <string>

namespace calmora {

class BlocklistManager;

// Fills a blocklist in from the catalogues. Running it again on the same blocklist adds nothing, so a
// session carried across a restart keeps one copy of each host.
void expandForSession(Blocklist& blocklist);
// The stored exception list, else the built-in one, expanded; nullptr when the built-in file cannot
// be read.
BlocklistPtr loadExceptionList(const BlocklistManager& manager);

} // namespace calmora
