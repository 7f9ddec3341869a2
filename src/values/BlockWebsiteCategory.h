#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace calmora {

// A website selection record. Kept for its record form only; the field and its key keep the
// spelling "blockWhoteCategory" that stored documents use.
class BlockWebsiteCategory {
public:
    BlockWebsiteCategory() = default;
    BlockWebsiteCategory(std::string name, bool blockWhoteCategory, std::vector<std::string> urls);

    nlohmann::json encodeRecord() const;
    // Throws RecordDecodingError when a key is missing or mistyped.
    static std::shared_ptr<BlockWebsiteCategory> fromRecord(const nlohmann::json& record);

    std::string name;
    bool blockWhoteCategory = false;
    std::vector<std::string> urls;
};

} // namespace calmora
