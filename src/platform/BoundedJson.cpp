#include "platform/BoundedJson.h"

namespace calmora::platform {

nlohmann::json parseBoundedJson(std::string_view text)
{
    using Event = nlohmann::json::parse_event_t;
    bool tooDeep = false;
    // `depth` counts the containers already open around the one that starts.
    const auto limitDepth = [&tooDeep](int depth, Event event, nlohmann::json&) {
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxJsonNesting)
            tooDeep = true;
        return !tooDeep;
    };
    auto value = nlohmann::json::parse(text, limitDepth, /*allow_exceptions=*/false);
    if (tooDeep)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return value;
}

} // namespace calmora::platform
