#pragma once

#include <string>
#include <vector>

namespace calmora {

// The category name blocklists know an application by, from the Categories of its desktop entry.
// The most specific known category decides ("AudioVideo;Video" is "Video", "Game;ArcadeGame" is
// "Games"); among equally specific ones the first listed wins. Nothing known gives "Other".
std::string applicationCategoryName(const std::vector<std::string>& desktopCategories);

// The name given to applications whose category is unknown.
inline constexpr const char* kOtherCategoryName = "Other";

} // namespace calmora
