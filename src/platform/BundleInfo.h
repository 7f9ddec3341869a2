#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace calmora::platform {

// The text value of `key` in a bundle's information file (BUNDLE/Contents/Info.plist, an XML property
// list whose top-level dictionary holds <key> elements each followed by its value). Nothing when the
// file is missing or not well-formed XML, the key is absent, or its value is not a <string>.
std::optional<std::string> bundleInfoText(const std::filesystem::path& bundlePath, std::string_view key);

} // namespace calmora::platform
