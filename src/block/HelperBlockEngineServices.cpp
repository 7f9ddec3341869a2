#include "block/BlockEngineServices.h"

namespace calmora {

BlockEngineServices helperBlockEngineServices()
{
    // The website blocker, the proxy control and the local HTTP server are plugged in here.
    return BlockEngineServices{};
}

} // namespace calmora
