/*
 * Turns a selection of application names into a flat JSON record and back, with the reader
 * throwing on the first key it cannot take.
 */
#include "values/BlockAppCategory.h"

#include <utility>

#include "values/RecordFields.h"

namespace calmora {

namespace rf = recordfields;

BlockAppCategory::BlockAppCategory(std::string name, bool blockWholeCategory, std::vector<std::string> apps)
    : name(std::move(name)), blockWholeCategory(blockWholeCategory), apps(std::move(apps))
{
}

nlohmann::json BlockAppCategory::encodeRecord() const
{
    nlohmann::json record = nlohmann::json::object();
    record["name"] = name;
    record["blockWholeCategory"] = blockWholeCategory;
    // The vector converts to a JSON array of strings; an empty one becomes [] and not null, so the
    // key still holds a list when read back.
    record["apps"] = apps;
    return record;
}

std::shared_ptr<BlockAppCategory> BlockAppCategory::fromRecord(const nlohmann::json& record)
{
    auto categoryName = rf::requireText(record, "name");
    const bool whole = rf::requireBool(record, "blockWholeCategory");
    // The list is read last but still before construction, so a fault in it yields no object.
    return std::make_shared<BlockAppCategory>(std::move(categoryName), whole,
                                              rf::requireTextList(record, "apps"));
}

} // namespace calmora
