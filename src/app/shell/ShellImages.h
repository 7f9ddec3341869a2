#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace calmora {

// An image resource of the shell ("home-2", "avatar", "en-US", ...) drawn at `size`.
QPixmap shellImage(const QString& name, QSize size);
// The same image with every painted pixel in `color` (a template image tinted).
QPixmap tintedShellImage(const QString& name, QSize size, const QColor& color);
// The picture filling a disc `side` wide (cropped to its middle), with antialiased edges, sharp on the
// screen's density: avatars, and the round flags (their images clip themselves to a circle in a way the
// image reader leaves out).
QPixmap roundImage(const QPixmap& picture, int side);

} // namespace calmora
