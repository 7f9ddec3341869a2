#pragma once

#include <string>

namespace calmora::platform {

// Shows a notice to the person at the desktop.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Shows the notice at once; false with `error` set when it could not be shown.
    virtual bool notify(const std::string& title, const std::string& text, std::string& error) = 0;
};

} // namespace calmora::platform
