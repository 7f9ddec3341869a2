#include "records/JsonIntegers.h"

#include "values/RecordDecodingError.h"
#include "values/RecordFields.h"

#include <cmath>
#include <string>

namespace calmora {

std::optional<std::int64_t> wholeNumber(const nlohmann::json& value)
{
    // An unsigned number also counts as an integer to the JSON library, so it is checked first: read
    // as signed, 2^63 and above would wrap to negative numbers.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::int64_t requireWholeNumber(const nlohmann::json& record, std::string_view key)
{
    const auto number = wholeNumber(recordfields::requireKey(record, key));
    if (!number)
        throw RecordDecodingError("type mismatch for key \"" + std::string(key) + "\": expected an integer");
    return *number;
}

std::optional<std::int64_t> optionalWholeNumber(const nlohmann::json& record, std::string_view key)
{
    const auto* value = recordfields::find(record, key);
    if (value == nullptr || value->is_null())
        return std::nullopt;
    const auto number = wholeNumber(*value);
    if (!number)
        throw RecordDecodingError("type mismatch for key \"" + std::string(key) + "\": expected an integer");
    return number;
}

} // namespace calmora
