#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace calmora {

// A JSON number that is a whole number within the signed 64-bit range (86400 and 86400.0 alike);
// nothing for fractions, other kinds and values out of range.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value);

// Strict readers of integer members of the stored record forms: throw RecordDecodingError when the
// key is missing (required) or holds anything but a whole number; null counts as absent (optional).
std::int64_t requireWholeNumber(const nlohmann::json& record, std::string_view key);
std::optional<std::int64_t> optionalWholeNumber(const nlohmann::json& record, std::string_view key);

} // namespace calmora
