#include "platform/BoundedJson.h"

#include <stdexcept>
#include <string>

namespace calmora::platform {

namespace {

enum class Bound { none, depth, elements };

nlohmann::json parse(std::string_view text, bool allowExceptions, std::size_t maxElements, Bound& passed)
{
    using Event = nlohmann::json::parse_event_t;
    passed = Bound::none;
    std::size_t elements = 0;
    // `depth` counts the containers already open around the one that starts. Once a bound is passed
    // nothing more is kept; the parser only reads on to the end.
    const auto limit = [&](int depth, Event event, nlohmann::json&) {
        if (passed != Bound::none)
            return false;
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxJsonNesting)
            passed = Bound::depth;
        else if (event != Event::object_end && event != Event::array_end && ++elements > maxElements)
            passed = Bound::elements;
        return passed == Bound::none;
    };
    return nlohmann::json::parse(text, limit, allowExceptions);
}

} // namespace

nlohmann::json parseBoundedJson(std::string_view text, std::size_t maxElements)
{
    Bound passed = Bound::none;
    auto value = parse(text, false, maxElements, passed);
    if (passed != Bound::none)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return value;
}

nlohmann::json parseBoundedJsonOrThrow(std::string_view text, std::size_t maxElements)
{
    Bound passed = Bound::none;
    auto value = parse(text, true, maxElements, passed);
    if (passed == Bound::depth)
        throw std::runtime_error("JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    if (passed == Bound::elements)
        throw std::runtime_error("JSON holding more than " + std::to_string(maxElements) + " values");
    return value;
}

} // namespace calmora::platform
