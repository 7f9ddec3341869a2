#pragma once

#include <QColor>
#include <QStringView>

namespace calmora {

// A colour from hex text. Characters that are neither letters nor digits are trimmed from both ends ("#",
// blanks); the rest is read as a hex number up to its first non-hex character. By the trimmed length:
// 8 digits are alpha, red, green, blue (alpha first); 6 are red, green, blue; 3 are red, green, blue with
// each digit times 17. Any other length gives the fully transparent colour.
QColor colorFromHex(QStringView text);

} // namespace calmora
