#include "helperlink/UserNotification.h"

#include "records/HelperLog.h"

#include <libnotify/notify.h>

#include <mutex>

namespace calmora {

void deliverUserNotification(const std::string& title, const std::string& text)
{
    // libnotify keeps process-wide state; one caller at a time.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!notify_is_initted() && !notify_init("Calmora")) {
        HelperLog::log("Cannot deliver notification: no notification service");
        return;
    }
    NotifyNotification* notification = notify_notification_new(title.c_str(), text.c_str(), nullptr);
    GError* error = nullptr;
    if (!notify_notification_show(notification, &error)) {
        HelperLog::log(std::string("Cannot deliver notification: ") +
                       (error ? error->message : "unknown error"));
        if (error)
            g_error_free(error);
    }
    g_object_unref(G_OBJECT(notification));
}

} // namespace calmora
