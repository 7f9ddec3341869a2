#include "platform/BoundedJson.h"

#include <stdexcept>
#include <string>

namespace calmora::platform {

namespace {

nlohmann::json parse(std::string_view text, bool allowExceptions, bool& tooDeep)
{
    using Event = nlohmann::json::parse_event_t;
    tooDeep = false;
    // `depth` counts the containers already open around the one that starts.
    const auto limitDepth = [&tooDeep](int depth, Event event, nlohmann::json&) {
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxJsonNesting)
            tooDeep = true;
        return !tooDeep;
    };
    return nlohmann::json::parse(text, limitDepth, allowExceptions);
}

} // namespace

nlohmann::json parseBoundedJson(std::string_view text)
{
    bool tooDeep = false;
    auto value = parse(text, false, tooDeep);
    if (tooDeep)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return value;
}

nlohmann::json parseBoundedJsonOrThrow(std::string_view text)
{
    bool tooDeep = false;
    auto value = parse(text, true, tooDeep);
    if (tooDeep)
        throw std::runtime_error("JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    return value;
}

} // namespace calmora::platform
