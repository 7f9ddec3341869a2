#pragma once

#include "values/Blocklist.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calmora {

// A name as it is checked, compared and stored: without the blanks around it (any Unicode space, the
// ideographic one of Chinese input too).
std::string trimmedName(const std::string& name);

// Whether the name may be saved, trimmed: set and not empty; "Exception List" only for the exception list
// itself; and not the name of another listed blocklist (sessions and schedules find their blocklist by name),
// unless it is the name the blocklist already has. Every name is compared trimmed. Without a blocklist only
// the first test applies.
bool isNameValid(const std::optional<std::string>& name, const Blocklist* blocklist,
                 const std::set<std::string>& otherNames);

// The exception list and the built-in blocklists keep their names: the fixed built-in uuids, and any
// uuid the built-in file lists.
bool isNameFixed(const std::string& uuid, const std::vector<std::string>& builtinUuids);

} // namespace calmora
