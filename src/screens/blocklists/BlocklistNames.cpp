/*
 * Decides whether a blocklist may take a name and whether its name may change at all. Names are
 * compared after trimmedName has run on both sides, while a fixed name is recognised by the
 * blocklist's uuid.
 */
#include "screens/blocklists/BlocklistNames.h"

#include "blocklists/BlocklistManager.h"

#include <QString>

#include <algorithm>
#include <array>

namespace calmora {

std::string trimmedName(const std::string& name)
{
    return QString::fromStdString(name).trimmed().toStdString();
}

bool isNameValid(const std::optional<std::string>& name, const Blocklist* blocklist,
                 const std::set<std::string>& otherNames)
{
    if (!name)
        return false;
    const std::string trimmed = trimmedName(*name);
    if (trimmed.empty())
        return false;
    if (!blocklist)
        return true;
    // This comes before the comparison with the blocklist's present name, so one with another uuid
    // is refused "Exception List" even if it already has that name.
    if (trimmed == BlocklistManager::kExceptionListName)
        return blocklist->uuid == BlocklistManager::kExceptionListUuid;
    // Names stored before they were trimmed count as what they read.
    return trimmed == trimmedName(blocklist->name) ||
           std::none_of(otherNames.begin(), otherNames.end(),
                        [&](const std::string& other) { return trimmedName(other) == trimmed; });
}

bool isNameFixed(const std::string& uuid, const std::vector<std::string>& builtinUuids)
{
    static constexpr std::array<const char*, 4> kFixed = {BlocklistManager::kExceptionListUuid, "studymode",
                                                          "workmode", "morningmode"};
    // The four fixed uuids count even when builtinUuids is empty.
    return std::find(kFixed.begin(), kFixed.end(), uuid) != kFixed.end() ||
           std::find(builtinUuids.begin(), builtinUuids.end(), uuid) != builtinUuids.end();
}

} // namespace calmora
