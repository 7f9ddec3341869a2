/*
 * Shows one libnotify notification per call, registering the program with the library first if
 * needed, and hands a failure back as text in `error`, which stays untouched on success.
 */
#include "platform/desktop/LibnotifyNotifier.h"

#include <libnotify/notify.h>

#include <mutex>

namespace calmora::platform {

bool LibnotifyNotifier::notify(const std::string& title, const std::string& text, std::string& error)
{
    // libnotify keeps process-wide state; one caller at a time.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!notify_is_initted() && !notify_init(m_programName.c_str())) {
        error = "no notification service";
        return false;
    }
    NotifyNotification* notification = notify_notification_new(
        title.c_str(), text.c_str(), m_iconPath.empty() ? nullptr : m_iconPath.c_str());
    // Must start as null for GLib to fill it; the message is copied out before the error is freed.
    GError* failure = nullptr;
    const bool shown = notify_notification_show(notification, &failure);
    if (!shown) {
        error = failure ? failure->message : "unknown error";
        if (failure)
            g_error_free(failure);
    }
    g_object_unref(G_OBJECT(notification));
    return shown;
}

} // namespace calmora::platform
