#pragma once

#include <QIcon>
#include <QString>

namespace calmora {

// The controls' own images by name ("block", "eye-on", ...), drawn as SVG in images/. A null icon when
// there is no image of that name.
QIcon controlImage(const QString& name);

} // namespace calmora
