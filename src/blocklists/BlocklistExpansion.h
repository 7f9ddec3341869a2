#pragma once

#include <vector>

#include "blocklists/Websites.h"
#include "values/AppCategory.h"
#include "values/Blocklist.h"

namespace calmora {

// Filling a stored blocklist in from the catalogues before it is enforced or counted.

// Appends the catalogue's host names to every blocked website category and single website of the
// blocklist whose name equals a catalogue entry's exactly (the first match). Duplicates are kept:
// expanding twice doubles the host names.
void expandWebsiteCategories(Blocklist& blocklist, const Websites& catalogue);

// Merges into every whole (blocked) application category the applications of the first catalogue
// category whose name is equal ignoring case, skipping those already present (same path, or same
// name ignoring case). The catalogue's objects themselves are added.
void expandAppCategories(Blocklist& blocklist, const std::vector<AppCategoryPtr>& catalogueCategories);

// Both expansions in their order: the website catalogue read afresh from the base folder, then the
// shared application catalogue (scanned on its first use in the process).
void expandBlocklist(Blocklist& blocklist);

} // namespace calmora
