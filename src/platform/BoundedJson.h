#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace calmora::platform {

// How deep arrays and objects may nest in JSON that comes from outside (helper-link frames, web
// replies). No real message comes near it; copying, printing or walking a tree recurses once per
// level, so a deeper one could overflow the stack.
inline constexpr int kMaxJsonNesting = 256;
// How many values (members' names counted) one text from outside may hold. A parsed value takes many
// times the bytes of its text ("1," becomes a 16-byte value and more), so a byte limit alone does
// not bound the memory a message takes. The largest real messages, a blocklist with many thousand
// sites or a page of 20,000 sessions, hold a few hundred thousand.
inline constexpr std::size_t kMaxJsonElements = 1u << 20;

// The JSON value of `text`; a discarded value (is_discarded()) when the text is not JSON, nests
// deeper than kMaxJsonNesting or holds more than `maxElements` values. Both are checked in a first
// reading that builds nothing: no tree is built for a text past either bound. Both readings take time
// in proportion to the text's length.
nlohmann::json parseBoundedJson(std::string_view text, std::size_t maxElements = kMaxJsonElements);
// The same, but text that is not JSON throws the JSON library's parse error, and text past a bound
// throws std::runtime_error.
nlohmann::json parseBoundedJsonOrThrow(std::string_view text, std::size_t maxElements = kMaxJsonElements);

} // namespace calmora::platform
