#pragma once

#include "platform/DesktopNotifier.h"

#include <string>
#include <utility>

namespace calmora::platform {

// Notices through the session's notification service (libnotify over the session bus). Without one
// (no session bus) nothing is shown and the failure is returned.
// The service is told the program's name once per process; each notice shows `iconPath` when given.
class LibnotifyNotifier final : public DesktopNotifier {
public:
    LibnotifyNotifier(std::string programName, std::string iconPath)
        : m_programName(std::move(programName)), m_iconPath(std::move(iconPath))
    {
    }
    bool notify(const std::string& title, const std::string& text, std::string& error) override;

private:
    std::string m_programName;
    std::string m_iconPath;
};

} // namespace calmora::platform
