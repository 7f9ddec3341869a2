#include "screens/blocklists/BlocklistNames.h"

#include "blocklists/BlocklistManager.h"

#include <algorithm>
#include <array>

namespace calmora {

bool isNameValid(const std::optional<std::string>& name, const Blocklist* blocklist,
                 const std::set<std::string>& otherNames)
{
    if (!name || name->empty())
        return false;
    if (!blocklist)
        return true;
    if (*name == BlocklistManager::kExceptionListName)
        return blocklist->uuid == BlocklistManager::kExceptionListUuid;
    return *name == blocklist->name || !otherNames.contains(*name);
}

bool isNameFixed(const std::string& uuid, const std::vector<std::string>& builtinUuids)
{
    static constexpr std::array<const char*, 4> kFixed = {BlocklistManager::kExceptionListUuid, "studymode",
                                                          "workmode", "morningmode"};
    return std::find(kFixed.begin(), kFixed.end(), uuid) != kFixed.end() ||
           std::find(builtinUuids.begin(), builtinUuids.end(), uuid) != builtinUuids.end();
}

} // namespace calmora
