#include "screens/home/HomeImages.h"

#include <QPainter>

namespace calmora {

QPixmap homeImage(const QString& name, QSize size)
{
    return QIcon(QStringLiteral(":/home/%1.svg").arg(name)).pixmap(size);
}

QIcon tintedHomeIcon(const QString& name, QSize size, const QColor& color)
{
    QPixmap image = homeImage(name, size);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return QIcon(image);
}

} // namespace calmora
