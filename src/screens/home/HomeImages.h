#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace calmora {

// An image of the home pages ("plus", "calendar", ...) drawn at `size`.
QPixmap homeImage(const QString& name, QSize size);
// The image with every painted pixel in `color` (a template image tinted), as an icon for a button.
QIcon tintedHomeIcon(const QString& name, QSize size, const QColor& color);

} // namespace calmora
