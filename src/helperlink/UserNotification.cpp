/*
 * Builds a session bus notifier from the running program's name and icon, then hands it to the
 * overload that sends the notice and logs a failure. Callers get no result either way.
 */
#include "helperlink/UserNotification.h"

#include "platform/BundleLocator.h"
#include "platform/desktop/SessionBusNotifier.h"
#include "records/HelperLog.h"

#include <filesystem>

namespace calmora {

void deliverUserNotification(const std::string& title, const std::string& text)
{
    // The running program's name and the icon its bundle carries.
    const std::string programName =
        platform::currentExecutablePath().value_or(std::filesystem::path("Calmora")).filename().string();
    // Stays empty when there is no bundle or the icon file is not found; the notice is sent
    // regardless.
    std::string iconPath;
    if (const auto bundle = platform::currentBundlePath()) {
        const auto icon = *bundle / "Contents" / "Resources" / "calmora.svg";
        std::error_code error;
        if (std::filesystem::exists(icon, error))
            iconPath = icon.string();
    }
    // Made anew for each notice and destroyed when this call returns.
    platform::SessionBusNotifier notifier(programName, iconPath);
    deliverUserNotification(notifier, title, text);
}

void deliverUserNotification(platform::DesktopNotifier& notifier, const std::string& title,
                             const std::string& text)
{
    // Read only after notify returns false, when it supplies the reason for the log.
    std::string error;
    if (!notifier.notify(title, text, error))
        HelperLog::log("Cannot deliver notification: " + error);
}

} // namespace calmora
