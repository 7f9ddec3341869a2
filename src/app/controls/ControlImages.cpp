/*
 * Maps a name to an SVG resource, checking first because an icon made from a missing path may not
 * be null.
 */
#include "app/controls/ControlImages.h"

#include <QFile>

namespace calmora {

QIcon controlImage(const QString& name)
{
    const QString path = QStringLiteral(":/controls/") + name + QStringLiteral(".svg");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace calmora
