#pragma once

#include "platform/Clock.h"
#include "records/BlockSession.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace calmora {

// The durations the immediate session page offers, in seconds, in menu order.
inline constexpr std::array<std::int64_t, 7> kElapsedTimeMenu{120, 300, 600, 900, 1800, 3600, 7200};

// The session a start sends: a new id, started (planned and actual) at `now` and ending the chosen
// duration later, for the chosen blocklist. Nothing when the index is outside the menu.
std::optional<BlockSession> makeImmediateSession(int durationIndex, std::optional<std::string> mode,
                                                 platform::TimePoint now);

} // namespace calmora
