#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace calmora {

// One application of the installed-application catalogue or of a blocklist. Shared by reference: a
// catalogue, a blocklist and the editor's lists may hold the same object and flip `block` in place.
class AppInfo {
public:
    AppInfo() = default;
    AppInfo(std::string name, std::string category, std::string path, bool block);

    // Lenient dictionary reader: never fails; a missing or mistyped value gives its default
    // (empty text, false).
    static std::shared_ptr<AppInfo> fromJson(const nlohmann::json& dictionary);

    // Strict record form {"name", "category", "path", "block"}.
    nlohmann::json encodeRecord() const;
    // Throws RecordDecodingError when a key is missing or mistyped; unknown keys are ignored.
    static std::shared_ptr<AppInfo> fromRecord(const nlohmann::json& record);

    std::string name;
    std::string category;
    std::string path; // its desktop entry file; empty for an application a built-in blocklist names
    bool block = false;
};

using AppInfoPtr = std::shared_ptr<AppInfo>;

} // namespace calmora
