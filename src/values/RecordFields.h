#pragma once

// Small readers shared by the blocklist records. The strict ones serve the record forms (a missing or
// mistyped key throws RecordDecodingError); the lenient ones serve the dictionary readers (a missing
// or mistyped value gives nothing, and a list counts only when every element has the expected kind).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace calmora::recordfields {

// --- strict -------------------------------------------------------------------------------------
void requireObject(const nlohmann::json& record, std::string_view what);
const nlohmann::json& requireKey(const nlohmann::json& record, std::string_view key);
std::string requireText(const nlohmann::json& record, std::string_view key);
bool requireBool(const nlohmann::json& record, std::string_view key);
double requireNumber(const nlohmann::json& record, std::string_view key);
const nlohmann::json& requireList(const nlohmann::json& record, std::string_view key);
std::vector<std::string> requireTextList(const nlohmann::json& record, std::string_view key);
// "absent or null gives none"; any other non-text value throws.
std::optional<std::string> optionalText(const nlohmann::json& record, std::string_view key);

// --- lenient ------------------------------------------------------------------------------------
// The value under key when the dictionary is an object holding it, else nullptr.
const nlohmann::json* find(const nlohmann::json& dictionary, std::string_view key);
std::optional<std::string> textValue(const nlohmann::json& dictionary, std::string_view key);
std::optional<bool> boolValue(const nlohmann::json& dictionary, std::string_view key);
// The list under key when every element is text.
std::optional<std::vector<std::string>> textListValue(const nlohmann::json& dictionary, std::string_view key);
// The list under key when every element is an object.
const nlohmann::json* objectListValue(const nlohmann::json& dictionary, std::string_view key);

} // namespace calmora::recordfields
