/*
 * Parses the catalogue file into `categories` and `websites` and prints the reason when that
 * fails. The constructor ignores the result of load, so its caller learns of a failure just from
 * the print and the lists. Loading appends and clears nothing, so loading the same file twice
 * doubles its entries.
 */
#include "blocklists/Websites.h"

#include <algorithm>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "records/BtConfig.h"

namespace calmora {

namespace {

constexpr const char* kErrorPrefix = "Error reading website.json: ";

bool isListOfObjects(const nlohmann::json& value)
{
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const auto& e) { return e.is_object(); });
}

bool isListOfTexts(const nlohmann::json& value)
{
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const auto& e) { return e.is_string(); });
}

// Appends the entries of one list; false (with the line printed) at the first faulty entry.
bool readEntries(const nlohmann::json& document, const char* key, std::vector<WebsiteCategoryPtr>& into)
{
    const auto list = document.find(key);
    // A missing list, or one with any element that is not an object, counts as success and adds
    // nothing: in [{...}, 5] the first entry is skipped too.
    if (list == document.end() || !isListOfObjects(*list))
        return true;
    for (const auto& element : *list) {
        const auto name = element.find("name");
        if (name == element.end() || !name->is_string()) {
            std::cout << kErrorPrefix << "an entry of \"" << key << "\" has no text \"name\"" << std::endl;
            return false;
        }
        const auto urls = element.find("urls");
        // An empty "urls" array is accepted, while a single number among the texts is a fault.
        if (urls == element.end() || !isListOfTexts(*urls)) {
            std::cout << kErrorPrefix << "the entry \"" << name->get<std::string>() << "\" of \"" << key
                      << "\" has no list of texts \"urls\"" << std::endl;
            return false;
        }
        std::optional<std::string> zhcn;
        // The "zhcn" text is optional: a missing or non-text value leaves it unset without failing
        // the load.
        if (const auto chinese = element.find("zhcn"); chinese != element.end() && chinese->is_string())
            zhcn = chinese->get<std::string>();
        into.push_back(std::make_shared<WebsiteCategory>(name->get<std::string>(), std::move(zhcn),
                                                         urls->get<std::vector<std::string>>(), false));
    }
    return true;
}

} // namespace

Websites::Websites(const std::string& path)
{
    load(path.empty() ? defaultPath() : path);
}

std::string Websites::defaultPath()
{
    return BtConfig::appSupportDirectory() + "/websites.json";
}

bool Websites::load(const std::string& path)
{
    std::error_code error;
    const auto bytes = platform::readStoredFile(path, error);
    if (!bytes) {
        std::cout << kErrorPrefix << error.message() << std::endl;
        return false;
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(*bytes);
    } catch (const nlohmann::json::exception& parseError) {
        std::cout << kErrorPrefix << parseError.what() << std::endl;
        return false;
    }
    if (!document.is_object())
        return true;
    // Categories come first, and && stops at a fault there: this load then adds no websites,
    // although the categories before the fault are kept.
    return readEntries(document, "categories", categories) && readEntries(document, "websites", websites);
}

} // namespace calmora
