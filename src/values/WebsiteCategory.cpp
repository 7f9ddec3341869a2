/*
 * Converts website categories to and from their JSON record, where the keys written by
 * encodeRecord are the ones fromRecord reads, so both must change together.
 */
#include "values/WebsiteCategory.h"

#include <utility>

#include "values/RecordFields.h"

namespace calmora {

namespace rf = recordfields;

WebsiteCategory::WebsiteCategory(std::string name, std::optional<std::string> zhcn,
                                 std::vector<std::string> urls, bool block)
    : name(std::move(name)), zhcn(std::move(zhcn)), urls(std::move(urls)), block(block)
{
}

nlohmann::json WebsiteCategory::encodeRecord() const
{
    nlohmann::json record = nlohmann::json::object();
    record["name"] = name;
    // A missing name leaves the key out instead of writing null, though fromRecord accepts either.
    if (zhcn)
        record["zhcn"] = *zhcn;
    record["urls"] = urls;
    record["block"] = block;
    return record;
}

std::shared_ptr<WebsiteCategory> WebsiteCategory::fromRecord(const nlohmann::json& record)
{
    // The fields are read in this order and the first fault throws, so no partly filled category
    // is returned.
    auto entryName = rf::requireText(record, "name");
    auto chineseName = rf::optionalText(record, "zhcn");
    auto hosts = rf::requireTextList(record, "urls");
    return std::make_shared<WebsiteCategory>(std::move(entryName), std::move(chineseName), std::move(hosts),
                                             rf::requireBool(record, "block"));
}

} // namespace calmora
