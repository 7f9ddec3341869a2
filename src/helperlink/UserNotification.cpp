#include "helperlink/UserNotification.h"

#include "records/HelperLog.h"

namespace calmora {

void deliverUserNotification(platform::DesktopNotifier& notifier, const std::string& title,
                             const std::string& text)
{
    std::string error;
    if (!notifier.notify(title, text, error))
        HelperLog::log("Cannot deliver notification: " + error);
}

} // namespace calmora
