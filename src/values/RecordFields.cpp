/*
 * Reads typed values out of parsed JSON, checking the kind before converting so that a mismatch
 * does not surface as the JSON library's own exception. The strict typed readers get their value
 * through requireKey, except optionalText, which has to tolerate an absent key; the lenient ones
 * build on find and answer with an empty result. Functions that return a reference or pointer give
 * a view into the caller's JSON, while the others return copies.
 */
#include "values/RecordFields.h"

#include <algorithm>

#include "values/RecordDecodingError.h"

namespace calmora::recordfields {

namespace {

[[noreturn]] void typeMismatch(std::string_view key, std::string_view expected)
{
    throw RecordDecodingError("type mismatch for key \"" + std::string(key) + "\": expected " +
                              std::string(expected));
}

} // namespace

void requireObject(const nlohmann::json& record, std::string_view what)
{
    if (!record.is_object())
        throw RecordDecodingError("type mismatch: " + std::string(what) + " is not an object");
}

// The reference points into the record and lasts no longer than it does. A null under the key
// counts as present, so the typed readers report it as a type mismatch, not as a missing key.
const nlohmann::json& requireKey(const nlohmann::json& record, std::string_view key)
{
    // On a value that is not an object, find gives end(), so without this check a list or number
    // would be reported as a missing key.
    requireObject(record, "record holding \"" + std::string(key) + "\"");
    const auto it = record.find(key);
    if (it == record.end())
        throw RecordDecodingError("key not found: \"" + std::string(key) + "\"");
    return *it;
}

std::string requireText(const nlohmann::json& record, std::string_view key)
{
    const auto& value = requireKey(record, key);
    if (!value.is_string())
        typeMismatch(key, "text");
    return value.get<std::string>();
}

bool requireBool(const nlohmann::json& record, std::string_view key)
{
    const auto& value = requireKey(record, key);
    if (!value.is_boolean())
        typeMismatch(key, "Bool");
    return value.get<bool>();
}

double requireNumber(const nlohmann::json& record, std::string_view key)
{
    const auto& value = requireKey(record, key);
    // Whole numbers pass as well and are converted: 3 comes back as 3.0.
    if (!value.is_number())
        typeMismatch(key, "number");
    return value.get<double>();
}

const nlohmann::json& requireList(const nlohmann::json& record, std::string_view key)
{
    const auto& value = requireKey(record, key);
    if (!value.is_array())
        typeMismatch(key, "list");
    return value;
}

std::vector<std::string> requireTextList(const nlohmann::json& record, std::string_view key)
{
    std::vector<std::string> texts;
    for (const auto& element : requireList(record, key)) {
        // One element of another kind fails the whole list, and the message names the key, not the
        // element's position. An empty list gives an empty vector.
        if (!element.is_string())
            typeMismatch(key, "list of text");
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::optional<std::string> optionalText(const nlohmann::json& record, std::string_view key)
{
    requireObject(record, "record holding \"" + std::string(key) + "\"");
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        typeMismatch(key, "text");
    return it->get<std::string>();
}

const nlohmann::json* find(const nlohmann::json& dictionary, std::string_view key)
{
    // A dictionary that is itself null or a list is treated like one without the key, so callers
    // need no check of their own.
    if (!dictionary.is_object())
        return nullptr;
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &*it;
}

std::optional<std::string> textValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = find(dictionary, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> boolValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = find(dictionary, key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::vector<std::string>> textListValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = find(dictionary, key);
    if (value == nullptr || !value->is_array())
        return std::nullopt;
    // all_of holds for an empty list, so [] gives an empty vector, which callers can tell from
    // nullopt. A mixed list such as ["a", 1] gives nothing instead of just "a".
    if (!std::all_of(value->begin(), value->end(), [](const nlohmann::json& e) { return e.is_string(); })) {
        return std::nullopt;
    }
    return value->get<std::vector<std::string>>();
}

// The pointer leads into the dictionary, which must outlive it unchanged. An empty list gives a
// valid pointer, not nullptr.
const nlohmann::json* objectListValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = find(dictionary, key);
    if (value == nullptr || !value->is_array())
        return nullptr;
    if (!std::all_of(value->begin(), value->end(), [](const nlohmann::json& e) { return e.is_object(); })) {
        return nullptr;
    }
    return value;
}

} // namespace calmora::recordfields
