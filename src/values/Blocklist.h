#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "values/AppCategory.h"
#include "values/WebsiteCategory.h"

namespace calmora {

// A named set of what a focus session keeps out of reach. Shared by reference; every field is
// mutable. It travels in three encodings:
//  - the record form (encodeRecord / fromRecord), strict and complete, carried in the session JSON;
//  - the dictionary form (toJson / fromJson), which names catalogue entries only; its compact JSON
//    text in base64 is the body stored in the blocklist database and exchanged with the web API;
//  - the entry form of the bundled "blocklists.json" (fromBuiltinJson), read only.
class Blocklist {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Empty uuid and name, empty lists, updateTime = now floored to a whole second.
    Blocklist();
    // A new blocklist with the given uuid and name (the editor passes a new UUID and an empty name).
    Blocklist(std::string uuid, std::string name);

    // --- dictionary form ----------------------------------------------------------------------
    // The object toJson writes: "uuid", "name", "updateTime" (ISO 8601 UTC, whole seconds, "Z"),
    // "blockedAppCategories" (whole categories by name; other categories with their blocked apps,
    // left out when none is blocked), the names of the blocked website categories and websites, and
    // "customWebsites". urls and zhcn are never written.
    nlohmann::json toJson() const;
    // Lenient reader: nullptr when "name" is missing or not text, or "updateTime" is missing, not
    // text or not an ISO 8601 date-time with a zone (with or without fractional seconds). Other
    // faults fall back to empty values; nothing is printed.
    // With `problem` given, a refusal says there why ("has no text \"name\"", ...).
    static std::shared_ptr<Blocklist> fromJson(const nlohmann::json& dictionary,
                                               std::string* problem = nullptr);
    // Echoes UTF-8 bytes to standard output, then parses them. Bytes that are not JSON print
    // "Failed to decode blocklist: " and the parse error; a non-object or a refused dictionary gives
    // nullptr silently. With `problem` given, a refusal says there why.
    static std::shared_ptr<Blocklist> fromJsonData(std::string_view bytes, std::string* problem = nullptr);
    // The body form: standard base64, no line breaks, of the compact JSON text of toJson().
    std::string toBody() const;

    // --- built-in entry form ------------------------------------------------------------------
    // Reads the first entry of "blocklists.json" (the file's bytes) whose "uuid" equals the given
    // one. Never fails and never prints: without such an entry, or on bad bytes, the result has the
    // given uuid, an empty name and empty lists. updateTime is the time of reading.
    static std::shared_ptr<Blocklist> fromBuiltinJson(const std::string& uuid, std::string_view builtinJson);

    // --- record form --------------------------------------------------------------------------
    // All seven keys, every flag, expanded apps and urls, zhcn; "updateTime" as seconds since
    // 2001-01-01T00:00:00Z (the session JSON's date form).
    nlohmann::json encodeRecord() const;
    // Throws RecordDecodingError when any key is missing or mistyped; no partly filled blocklist.
    static std::shared_ptr<Blocklist> fromRecord(const nlohmann::json& record);

    std::string uuid;
    std::string name;
    std::vector<AppCategoryPtr> blockedAppCategories;
    std::vector<WebsiteCategoryPtr> blockedWebsiteCategories;
    std::vector<WebsiteCategoryPtr> blockedWebsites;
    std::vector<std::string> customWebsites;
    TimePoint updateTime;
};

using BlocklistPtr = std::shared_ptr<Blocklist>;

} // namespace calmora
