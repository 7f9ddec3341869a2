#include "screens/home/FirstSessionMark.h"

#include <QSettings>

namespace calmora {

void markFirstSession()
{
    QSettings settings;
    if (settings.contains(QLatin1String(kHomeFirstTimeKey)))
        return;
    settings.setValue(QLatin1String(kHomeFirstTimeKey), QStringLiteral("true"));
    settings.sync();
}

} // namespace calmora
