#include "platform/Clock.h"

namespace calmora::platform {

const Clock& systemClock()
{
    static const SystemClock clock;
    return clock;
}

} // namespace calmora::platform
