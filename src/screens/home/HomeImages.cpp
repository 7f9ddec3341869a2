/*
 * Renders the home pages' SVG resources at the screen's pixel ratio, and recolours them for icons.
 */
#include "screens/home/HomeImages.h"

#include "app/style/SvgImage.h"

#include <QGuiApplication>

#include <QPainter>

namespace calmora {

QPixmap homeImage(const QString& name, QSize size)
{
    return svgImage(QStringLiteral(":/home/%1.svg").arg(name), size, qApp->devicePixelRatio());
}

QIcon tintedHomeIcon(const QString& name, QSize size, const QColor& color)
{
    QPixmap image = homeImage(name, size);
    QPainter painter(&image);
    // SourceIn takes the fill's colour but keeps the image's alpha, so smooth edges stay smooth.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return QIcon(image);
}

} // namespace calmora
