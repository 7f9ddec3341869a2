#pragma once

#include "platform/BrowserTabs.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace calmora::platform::devtools {

// A page shown in place of a site's own (a held load answered with it) stays in its tab under the site's
// address after the session, and after a helper that ends. Met again, by the next session or a helper
// started again, it must be left as it is: it is no visit to the site, and sending it anywhere would
// cost the tab the site's address. So every such page carries a mark that the browser keeps as it is,
// whatever address it rewrites (an http:// load shown as https://).

// `page` as it is shown in place: with the mark, and reloaded when the browser brings it back from its
// back/forward cache (it keeps pages whole for that, no-store or not: once loads are no longer held, the
// site then answers).
std::string pageMarkedInPlace(std::string page);

// The parameters of Runtime.evaluate that tell whether a tab's document is a page shown in place.
nlohmann::json pageInPlaceProbe();
// Whether the answer to pageInPlaceProbe() says the page was shown in place; false for an error.
bool answersPageInPlace(const nlohmann::json& answer);

// Asks the tab on the channel `path` of the browser's port whether it shows a page shown in place;
// unanswered when no answer comes within `timeout`.
PageLook lookAtTabPage(std::uint16_t port, const std::string& path, std::chrono::milliseconds timeout);

} // namespace calmora::platform::devtools
