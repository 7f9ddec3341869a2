#pragma once

#include <string>

namespace calmora {

// Where a listener can be reached: the path of its socket. Crosses the link as {"endpoint": "<path>"}.
struct XpcEndpoint {
    std::string socketPath;

    bool operator==(const XpcEndpoint&) const = default;
};

} // namespace calmora
