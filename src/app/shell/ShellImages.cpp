/*
 * Draws the shell's SVG resources as pixmaps at the application's device pixel ratio, and derives
 * tinted and round pictures from pixmaps. Sizes passed in are logical ones.
 */
#include "app/shell/ShellImages.h"

#include "app/style/SvgImage.h"

#include <QGuiApplication>
#include <QPainter>

namespace calmora {

QPixmap shellImage(const QString& name, QSize size)
{
    return svgImage(QStringLiteral(":/shell/%1.svg").arg(name), size, qApp->devicePixelRatio());
}

QPixmap roundImage(const QPixmap& picture, int side)
{
    const qreal scale = qApp->devicePixelRatio();
    // The disc is painted in device pixels: a side of 32 at a ratio of 1.5 gives 48.
    const int pixels = qRound(side * scale);
    QPixmap round(pixels, pixels);
    round.fill(Qt::transparent);
    // A null picture leaves the result fully transparent but still of the right size.
    if (!picture.isNull()) {
        // Painted pixel for pixel: the texture must not be taken at the picture's own density.
        QPixmap fitted =
            picture.scaled(round.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        fitted.setDevicePixelRatio(1);
        QBrush brush(fitted);
        // The brush starts at the pixmap's corner, so it is shifted to show the middle: a 200 by
        // 100 picture for 48 pixels becomes 96 by 48 and moves by -24 across and 0 down.
        brush.setTransform(
            QTransform::fromTranslate((pixels - fitted.width()) / 2.0, (pixels - fitted.height()) / 2.0));
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawEllipse(QRectF(round.rect()));
    }
    // Set only after painting, since a painter on a pixmap with a ratio scales its coordinates.
    round.setDevicePixelRatio(scale);
    return round;
}

QPixmap tintedShellImage(const QString& name, QSize size, const QColor& color)
{
    QPixmap image = shellImage(name, size);
    QPainter painter(&image);
    // SourceIn takes the colour from the fill and multiplies its alpha by the image's, so clear
    // pixels stay clear and soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace calmora
