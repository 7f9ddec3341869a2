#include "screens/account/AvatarPreview.h"

#include <QBuffer>
#include <QImageReader>

namespace calmora {

std::optional<QImage> loadAvatarPreview(const QString& path, int side)
{
    QImageReader reader(path);
    reader.setAutoTransform(true); // a photo shows upright whatever way the camera was held
    const QSize size = reader.size();
    if (!size.isValid() || qint64{size.width()} * size.height() > kMaxAvatarSourcePixels)
        return std::nullopt;
    // Decoders that can scale while they read (JPEG) never hold the whole picture.
    reader.setScaledSize(QSize(side, side));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.size() != QSize(side, side))
        image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) ||
        !image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG"))
        return std::nullopt;
    QImage decoded;
    if (!decoded.loadFromData(png, "PNG"))
        return std::nullopt;
    return decoded;
}

} // namespace calmora
