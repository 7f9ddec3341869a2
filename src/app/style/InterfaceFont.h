#pragma once

#include <QFont>

namespace calmora {

// The interface's font, set once for the whole program and by the render tools alike, so that
// pictures and the running program look the same: Noto Sans CJK SC, which draws Latin and Simplified
// Chinese alike, and where it is missing another face with Chinese glyphs before the system's sans.
QFont interfaceFont();

} // namespace calmora
