#pragma once

#include <string>
#include <string_view>

namespace calmora {

// How a tab counted as blocked is kept with its session (see CountedTabs): the SHA-256 of the tab's target
// id and its address without the fragment (the blocked page shown in place commits the address with the
// fragment its held load did not carry), as 64 lower-case hex digits. Empty should the digest fail.
std::string countedTabDigest(std::string_view targetId, std::string_view url);

} // namespace calmora
