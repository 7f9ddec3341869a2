#pragma once

#include <string>

namespace calmora {

// Where a listener can be reached: the path of its socket. Crosses the link as {"endpoint": "<path>"}.
struct LinkEndpoint {
    std::string socketPath;

    bool operator==(const LinkEndpoint&) const = default;
};

} // namespace calmora
