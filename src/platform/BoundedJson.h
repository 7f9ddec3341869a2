#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace calmora::platform {

// How deep arrays and objects may nest in JSON that comes from outside (helper-link frames, web
// replies). No real message comes near it; copying, printing or walking a tree recurses once per
// level, so a deeper one could overflow the stack.
inline constexpr int kMaxJsonNesting = 256;

// The JSON value of `text`; a discarded value (is_discarded()) when the text is not JSON or nests
// deeper than kMaxJsonNesting. The depth is checked while parsing: no part of a deeper tree is built.
nlohmann::json parseBoundedJson(std::string_view text);

} // namespace calmora::platform
