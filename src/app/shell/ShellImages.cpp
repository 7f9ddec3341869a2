#include "app/shell/ShellImages.h"

#include <QIcon>
#include <QPainter>

namespace calmora {

QPixmap shellImage(const QString& name, QSize size)
{
    return QIcon(QStringLiteral(":/shell/%1.svg").arg(name)).pixmap(size);
}

QPixmap tintedShellImage(const QString& name, QSize size, const QColor& color)
{
    QPixmap image = shellImage(name, size);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace calmora
