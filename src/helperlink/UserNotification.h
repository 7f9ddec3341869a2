#pragma once

#include "platform/DesktopNotifier.h"

#include <string>

namespace calmora {

// Shows a desktop notification at once through `notifier` (the helper's entry makes the desktop's); a
// notice that cannot be shown is logged as "Cannot deliver notification: <why>".
void deliverUserNotification(platform::DesktopNotifier& notifier, const std::string& title,
                             const std::string& text);

} // namespace calmora
