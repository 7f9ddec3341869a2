#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace calmora {

// The tabs a running session has counted as blocked, kept beside it in "config.json": a helper started
// again during the session meets the tabs still on the blocked page (shown in place, under the blocked
// address) and must not count them again. Each tab is one digest of its target and address, so an entry
// has the same small size whatever a browser reports, and no address the person visited is kept.
struct CountedTabs {
    // The most recent tabs kept; a session rarely blocks as many, and an older one is unlikely to be
    // still on the blocked page.
    static constexpr std::size_t kLimit = 256;
    // A digest is far shorter; a longer entry was not written by us.
    static constexpr std::size_t kEntryLimit = 128;

    std::string sessionId;
    std::vector<std::string> tabs; // oldest first

    // Adds a tab counted into `session`, beginning afresh for another session than the one held; the
    // oldest goes once there are more than kLimit.
    void add(const std::string& session, std::string tab);

    nlohmann::json encode() const;
    // Lenient: these are a help for counting, never worth the running session beside them, so what is not
    // such an object gives nothing; entries past kEntryLimit are dropped, and only the last kLimit kept.
    static std::optional<CountedTabs> decode(const nlohmann::json& json);

    bool operator==(const CountedTabs&) const = default;
};

} // namespace calmora
