/*
 * Builds an application category from either of two JSON shapes and writes the strict one back.
 * The lenient reader goes through helpers that return optionals and fills gaps with defaults,
 * while the strict reader goes through helpers that throw; both hand the elements of "apps" to the
 * matching AppInfo reader. encodeRecord writes the same keys that fromRecord demands, so the two
 * must change together.
 */
#include "values/AppCategory.h"

#include <algorithm>
#include <utility>

#include "values/NameComparison.h"
#include "values/RecordFields.h"

namespace calmora {

namespace rf = recordfields;

AppCategory::AppCategory(std::string name, std::vector<AppInfoPtr> apps, bool block)
    : name(std::move(name)), apps(std::move(apps)), block(block)
{
}

std::shared_ptr<AppCategory> AppCategory::fromJson(const nlohmann::json& dictionary)
{
    auto categoryName = rf::textValue(dictionary, "name");
    if (!categoryName)
        return nullptr;
    std::vector<AppInfoPtr> apps;
    // A missing or unsuitable list leaves the category without applications instead of refusing
    // it. AppInfo::fromJson never gives nullptr, so its result needs no check.
    if (const auto* list = rf::objectListValue(dictionary, "apps")) {
        for (const auto& element : *list)
            apps.push_back(AppInfo::fromJson(element));
    }
    return std::make_shared<AppCategory>(std::move(*categoryName), std::move(apps),
                                         rf::boolValue(dictionary, "block").value_or(false));
}

void AppCategory::addApps(const std::vector<AppInfoPtr>& candidates)
{
    for (const auto& candidate : candidates) {
        // One match is enough: with {"Mail", "/a"} present, a candidate {"mail", "/b"} is dropped
        // for its name alone. Both sides are dereferenced, so neither list may hold a null
        // pointer.
        const bool known = std::any_of(apps.begin(), apps.end(), [&](const AppInfoPtr& present) {
            return present->path == candidate->path || namesEqualIgnoringCase(present->name, candidate->name);
        });
        if (!known)
            apps.push_back(candidate);
    }
}

nlohmann::json AppCategory::encodeRecord() const
{
    nlohmann::json appRecords = nlohmann::json::array();
    for (const auto& app : apps)
        appRecords.push_back(app->encodeRecord());
    nlohmann::json record = nlohmann::json::object();
    record["name"] = name;
    record["apps"] = std::move(appRecords);
    record["block"] = block;
    return record;
}

std::shared_ptr<AppCategory> AppCategory::fromRecord(const nlohmann::json& record)
{
    auto categoryName = rf::requireText(record, "name");
    std::vector<AppInfoPtr> apps;
    for (const auto& element : rf::requireList(record, "apps"))
        apps.push_back(AppInfo::fromRecord(element));
    // requireBool runs before the object is constructed, so a bad "block" throws without leaving a
    // half-built category.
    return std::make_shared<AppCategory>(std::move(categoryName), std::move(apps),
                                         rf::requireBool(record, "block"));
}

} // namespace calmora
