#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace calmora::platform {

// Shows and hides the windows of a process on the desktop.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    // True when the process has a top-level window that is on screen.
    virtual bool isProcessVisible(pid_t pid) = 0;
    // Hides (iconifies) every visible top-level window of the process; true when each request was made.
    virtual bool hideProcess(pid_t pid) = 0;
    // The processes that own the window manager's client windows (shown or hidden), in ascending order:
    // the only processes that can be visible. Nothing when there is no such list to read (no display,
    // no window manager); then any process may own a window.
    virtual std::optional<std::vector<pid_t>> windowOwners() { return std::nullopt; }
};

} // namespace calmora::platform
