/*
 * Keeps a bounded list of tabs for one session and turns it to and from JSON; adding and decoding
 * both end in the same trim to the newest entries.
 */
#include "records/CountedTabs.h"

#include "values/RecordFields.h"

#include <algorithm>
#include <cstddef>

namespace calmora {

namespace rf = recordfields;

namespace {

void keepLastOnes(std::vector<std::string>& tabs)
{
    // With 257 tabs the first one is erased.
    if (tabs.size() > CountedTabs::kLimit)
        tabs.erase(tabs.begin(), tabs.end() - static_cast<std::ptrdiff_t>(CountedTabs::kLimit));
}

} // namespace

void CountedTabs::add(const std::string& session, std::string tab)
{
    if (sessionId != session) {
        sessionId = session;
        tabs.clear();
    }
    tabs.push_back(std::move(tab));
    keepLastOnes(tabs);
}

nlohmann::json CountedTabs::encode() const
{
    return {{"sessionId", sessionId}, {"tabs", tabs}};
}

std::optional<CountedTabs> CountedTabs::decode(const nlohmann::json& json)
{
    auto sessionId = rf::textValue(json, "sessionId");
    auto tabs = rf::textListValue(json, "tabs");
    if (!sessionId || !tabs)
        return std::nullopt;
    // Overlong entries go before the trim, so they can't push shorter ones out of the last kLimit.
    std::erase_if(*tabs, [](const std::string& tab) { return tab.size() > kEntryLimit; });
    keepLastOnes(*tabs);
    return CountedTabs{std::move(*sessionId), std::move(*tabs)};
}

} // namespace calmora
