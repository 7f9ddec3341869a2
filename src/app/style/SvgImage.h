#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace calmora {

// The SVG file (a resource path) drawn to fit `size` with its own proportions, sharp at `ratio` device
// pixels per pixel (the pixmap carries the ratio); a null pixmap when the file is missing or no SVG. The
// picture is drawn as QIcon draws an SVG file, but read once: each file and size is drawn once and kept,
// and no icon plugin is looked for. GUI thread only.
QPixmap svgImage(const QString& path, QSize size, qreal ratio);

} // namespace calmora
