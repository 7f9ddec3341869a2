#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace calmora {

// One website category or one single website of the website catalogue, or a blocklist entry naming
// one. A blocklist entry's `urls` stay empty until the blocklist is expanded from the catalogue.
class WebsiteCategory {
public:
    WebsiteCategory() = default;
    WebsiteCategory(std::string name, std::optional<std::string> zhcn, std::vector<std::string> urls,
                    bool block);

    // Strict record form {"name", "zhcn" (only when present), "urls", "block"}; "zhcn" absent or
    // null reads back as none.
    nlohmann::json encodeRecord() const;
    // Throws RecordDecodingError when a required key is missing or mistyped.
    static std::shared_ptr<WebsiteCategory> fromRecord(const nlohmann::json& record);

    std::string name;
    std::optional<std::string> zhcn; // Simplified Chinese display name
    std::vector<std::string> urls;   // host names
    bool block = false;
};

using WebsiteCategoryPtr = std::shared_ptr<WebsiteCategory>;

} // namespace calmora
