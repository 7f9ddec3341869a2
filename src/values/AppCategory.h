#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "values/AppInfo.h"

namespace calmora {

// A named group of applications. In a blocklist, `block` true means the whole category is blocked
// (its applications are filled in from the catalogue); false means only its applications whose own
// `block` is true are.
class AppCategory {
public:
    AppCategory() = default;
    AppCategory(std::string name, std::vector<AppInfoPtr> apps, bool block);

    // Lenient dictionary reader: nullptr only when "name" is missing or not text. "apps" is taken
    // only when it is a list of dictionaries; "block" defaults to false.
    static std::shared_ptr<AppCategory> fromJson(const nlohmann::json& dictionary);

    // Appends each given application unless the category already holds one with the same path or
    // a name equal ignoring case (applications appended earlier in the same call count too). The
    // objects themselves are appended; nothing present is changed.
    void addApps(const std::vector<AppInfoPtr>& candidates);

    // Strict record form {"name", "apps": [AppInfo records], "block"}.
    nlohmann::json encodeRecord() const;
    // Throws RecordDecodingError when a key is missing or mistyped, including inside "apps".
    static std::shared_ptr<AppCategory> fromRecord(const nlohmann::json& record);

    std::string name;
    std::vector<AppInfoPtr> apps;
    bool block = false;
};

using AppCategoryPtr = std::shared_ptr<AppCategory>;

} // namespace calmora
