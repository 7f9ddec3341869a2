#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace calmora {

// One row of the blocklist list and of the blocklist menus: the counts are taken from the expanded
// blocklist.
class BlocklistDisplayInfo {
public:
    BlocklistDisplayInfo() = default;
    BlocklistDisplayInfo(std::string uuid, std::string name, std::string tag, std::int64_t numBlockedApps,
                         std::int64_t numBlockedWebsites)
        : uuid(std::move(uuid)), name(std::move(name)), tag(std::move(tag)), numBlockedApps(numBlockedApps),
          numBlockedWebsites(numBlockedWebsites)
    {
    }

    bool operator==(const BlocklistDisplayInfo&) const = default;

    std::string uuid;
    std::string name;
    std::string tag; // "frequently used" on the most used blocklist of the last week, else empty
    std::int64_t numBlockedApps = 0;
    std::int64_t numBlockedWebsites = 0;
};

} // namespace calmora
