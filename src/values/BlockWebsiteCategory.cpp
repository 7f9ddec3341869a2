/*
 * Turns a selection of website addresses into a flat JSON record and back; the reader takes the
 * keys in a fixed order and throws at the first bad one.
 */
#include "values/BlockWebsiteCategory.h"

#include <utility>

#include "values/RecordFields.h"

namespace calmora {

namespace rf = recordfields;

BlockWebsiteCategory::BlockWebsiteCategory(std::string name, bool blockWhoteCategory,
                                           std::vector<std::string> urls)
    : name(std::move(name)), blockWhoteCategory(blockWhoteCategory), urls(std::move(urls))
{
}

nlohmann::json BlockWebsiteCategory::encodeRecord() const
{
    nlohmann::json record = nlohmann::json::object();
    record["name"] = name;
    // Writer and reader share this exact key text; changing it on one side alone would make
    // fromRecord throw on the records written here.
    record["blockWhoteCategory"] = blockWhoteCategory;
    record["urls"] = urls;
    return record;
}

std::shared_ptr<BlockWebsiteCategory> BlockWebsiteCategory::fromRecord(const nlohmann::json& record)
{
    auto entryName = rf::requireText(record, "name");
    const bool whole = rf::requireBool(record, "blockWhoteCategory");
    return std::make_shared<BlockWebsiteCategory>(std::move(entryName), whole,
                                                  rf::requireTextList(record, "urls"));
}

} // namespace calmora
