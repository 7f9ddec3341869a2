// The helper program's entry: the parts that reach the desktop session (its windows and notices) and
// the pool for background work are made here and handed down; nothing below links the desktop's
// libraries.
#include "block/HelperMain.h"
#include "platform/BackgroundThreads.h"
#include "platform/BundleLocator.h"
#include "platform/FreedMemory.h"
#include "platform/desktop/SessionBusNotifier.h"
#include "platform/desktop/X11WindowControl.h"
#include "records/HelperLog.h"

#include <filesystem>

using namespace calmora;

namespace {

void log(const std::string& line)
{
    HelperLog::log(line);
}

// Notices carry the running program's name and the icon its bundle holds.
std::shared_ptr<platform::DesktopNotifier> desktopNotifier()
{
    const std::string programName =
        platform::currentExecutablePath().value_or(std::filesystem::path("Calmora")).filename().string();
    std::string iconPath;
    if (const auto bundle = platform::currentBundlePath()) {
        const auto icon = *bundle / "Contents" / "Resources" / "calmora.svg";
        std::error_code error;
        if (std::filesystem::exists(icon, error))
            iconPath = icon.string();
    }
    return std::make_shared<platform::SessionBusNotifier>(programName, iconPath);
}

} // namespace

int main()
{
    // The helper runs for as long as the session does; a web reply of many MiB must not grow it for
    // good.
    platform::keepFreedMemoryReturnable();
    platform::setBackgroundThreads(std::make_shared<platform::BackgroundThreads>(log));
    HelperDesktop desktop;
    desktop.windows = std::make_shared<platform::X11WindowControl>(log);
    desktop.notifier = desktopNotifier();
    const int status = helperMain(std::move(desktop));
    // Before the shared instances the background work uses go with the static teardown.
    platform::backgroundThreads()->joinAll();
    return status;
}
