#pragma once

#include "platform/Clock.h"

#include <string>

namespace calmora {

// A date as the helper's log writes it: "yyyy-MM-dd HH:mm:ss +0000", in UTC.
std::string logDateText(platform::TimePoint time);

} // namespace calmora
