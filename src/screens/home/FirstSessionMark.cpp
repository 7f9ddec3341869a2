/*
 * Checks for the key before writing, so repeated calls leave the stored value alone.
 */
#include "screens/home/FirstSessionMark.h"

#include "screens/common/UserDefaults.h"

namespace calmora {

void markFirstSession()
{
    if (!UserDefaults::contains(UserDefaults::kHomeFirstTime))
        UserDefaults::setValue(UserDefaults::kHomeFirstTime, QStringLiteral("true"));
}

} // namespace calmora
