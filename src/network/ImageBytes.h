#pragma once

#include <string_view>

namespace calmora {

// True when the bytes start like an image file this system can show (PNG, JPEG, GIF, BMP, WebP, TIFF).
bool looksLikeImage(std::string_view bytes);

} // namespace calmora
