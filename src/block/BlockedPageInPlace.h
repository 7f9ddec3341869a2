#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// The blocked page as one document that needs nothing more: shown in place of a blocked site's page, it
// runs under that site's address, where its pictures could only be asked of the blocked site itself. So
// each picture its style names from its own folder (`url(NAME)`) travels inside it as a data: address,
// and its root element carries `language` as the local server's copy does. Nothing when the page cannot
// be read; a picture that cannot be read is left as named.
std::optional<std::string> blockedPageInPlace(const std::filesystem::path& page, std::string_view language);

} // namespace calmora
