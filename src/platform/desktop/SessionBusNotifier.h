#pragma once

#include "platform/DesktopNotifier.h"

#include <chrono>
#include <string>

namespace calmora::platform {

// Notices through the desktop's notification service (org.freedesktop.Notifications on the session
// bus). Each call waits at most `callTimeout` for the service's answer: a service that hangs costs
// that long, not the bus's default of 25 s. Without a session bus nothing is shown and the failure is
// returned. Each notice names the program and shows `iconPath` when given.
class SessionBusNotifier final : public DesktopNotifier {
public:
    static constexpr std::chrono::milliseconds kCallTimeout{3000};

    SessionBusNotifier(std::string programName, std::string iconPath,
                       std::chrono::milliseconds callTimeout = kCallTimeout);
    bool notify(const std::string& title, const std::string& text, std::string& error) override;

private:
    std::string m_programName;
    std::string m_iconPath;
    std::chrono::milliseconds m_callTimeout;
};

} // namespace calmora::platform
