/*
 * Reads and writes a single application in two ways: fromJson replaces whatever it cannot read
 * with a default, while fromRecord throws, and encodeRecord produces the record that fromRecord
 * accepts.
 */
#include "values/AppInfo.h"

#include <utility>

#include "values/RecordFields.h"

namespace calmora {

namespace rf = recordfields;

AppInfo::AppInfo(std::string name, std::string category, std::string path, bool block)
    : name(std::move(name)), category(std::move(category)), path(std::move(path)), block(block)
{
}

std::shared_ptr<AppInfo> AppInfo::fromJson(const nlohmann::json& dictionary)
{
    return std::make_shared<AppInfo>(
        rf::textValue(dictionary, "name").value_or(""), rf::textValue(dictionary, "category").value_or(""),
        rf::textValue(dictionary, "path").value_or(""), rf::boolValue(dictionary, "block").value_or(false));
}

// Empty texts and a false flag are written too, because fromRecord refuses a record that lacks a
// key.
nlohmann::json AppInfo::encodeRecord() const
{
    nlohmann::json record = nlohmann::json::object();
    record["name"] = name;
    record["category"] = category;
    record["path"] = path;
    record["block"] = block;
    return record;
}

// The values go into locals first: as arguments of one make_shared call they would be evaluated in
// an unspecified order, and the key reported for a record with several faults could vary.
std::shared_ptr<AppInfo> AppInfo::fromRecord(const nlohmann::json& record)
{
    // Read in key order so the first bad key is the one reported.
    auto appName = rf::requireText(record, "name");
    auto appCategory = rf::requireText(record, "category");
    auto appPath = rf::requireText(record, "path");
    const bool blocked = rf::requireBool(record, "block");
    return std::make_shared<AppInfo>(std::move(appName), std::move(appCategory), std::move(appPath), blocked);
}

} // namespace calmora
