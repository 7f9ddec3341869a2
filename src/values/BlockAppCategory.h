#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace calmora {

// A category-and-application-names selection record. Kept for its record form only.
class BlockAppCategory {
public:
    BlockAppCategory() = default;
    BlockAppCategory(std::string name, bool blockWholeCategory, std::vector<std::string> apps);

    nlohmann::json encodeRecord() const;
    // Throws RecordDecodingError when a key is missing or mistyped.
    static std::shared_ptr<BlockAppCategory> fromRecord(const nlohmann::json& record);

    std::string name;
    bool blockWholeCategory = false;
    std::vector<std::string> apps;
};

} // namespace calmora
