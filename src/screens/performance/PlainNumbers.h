#pragma once

#include <QString>

namespace calmora {

// A number with one decimal in the unlocalized form "2.2", whatever the process's locale, rounded as
// the C library's "%.1f" rounds (a tie such as 2.25 goes to the even digit).
QString oneDecimal(double value);

} // namespace calmora
