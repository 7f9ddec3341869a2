#pragma once

#include <QString>

namespace calmora {

// The short weekday name of the localization keys "AbbrSu" ... "AbbrSa"; 0 = Sunday. Shared by the
// chart's day labels and the schedule editor's weekday buttons. Empty text outside 0...6.
QString weekdayAbbreviation(int sundayFirstIndex);

} // namespace calmora
