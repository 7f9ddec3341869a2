/*
 * Turns an SVG file into a pixmap by way of QPixmapCache: a request tries its key first, and only
 * a miss parses, scales and paints the file. Failures return before the insert, so the next
 * request reads the file again.
 */
#include "app/style/SvgImage.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace calmora {

QPixmap svgImage(const QString& path, QSize size, qreal ratio)
{
    // As QIcon: device pixels only for a ratio above one.
    const qreal scale = ratio > 1.0 ? ratio : 1.0;
    const QString key =
        QStringLiteral("calmora-svg:%1:%2x%3@%4").arg(path).arg(size.width()).arg(size.height()).arg(scale);
    QPixmap image;
    if (QPixmapCache::find(key, &image))
        return image;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // The scale is applied before the fit: a 24x12 drawing asked for at 20x20 with ratio 2 is
    // fitted into 40x40 and becomes 40x20 pixels.
    QSize pixels = renderer.defaultSize();
    if (!pixels.isNull())
        pixels.scale(size * scale, Qt::KeepAspectRatio);
    if (pixels.isEmpty())
        return {};
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    image = QPixmap::fromImage(picture);
    image.setDevicePixelRatio(scale);
    QPixmapCache::insert(key, image);
    return image;
}

} // namespace calmora
