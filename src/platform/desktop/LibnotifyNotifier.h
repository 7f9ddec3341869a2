#pragma once

#include "platform/DesktopNotifier.h"

namespace calmora::platform {

// Notices through the session's notification service (libnotify over the session bus). Without one
// (no session bus) nothing is shown and the failure is returned.
class LibnotifyNotifier final : public DesktopNotifier {
public:
    bool notify(const std::string& title, const std::string& text, std::string& error) override;
};

} // namespace calmora::platform
