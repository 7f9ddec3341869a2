#pragma once

#include "platform/DesktopNotifier.h"

#include <string>

namespace calmora {

// Shows a desktop notification at once through the session's notification service. Without one
// (no session bus), the failure is logged and nothing is shown.
void deliverUserNotification(const std::string& title, const std::string& text);
// The same through `notifier`; a notice that cannot be shown is logged as
// "Cannot deliver notification: <why>".
void deliverUserNotification(platform::DesktopNotifier& notifier, const std::string& title,
                             const std::string& text);

} // namespace calmora
