#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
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

    // A client window whose process could not be found: it cannot be hidden.
    struct UnownedWindow {
        unsigned long id = 0;
        std::string title;
        friend bool operator==(const UnownedWindow&, const UnownedWindow&) = default;
    };
    // The client windows of the last windowOwners() that no process could be found for.
    virtual std::vector<UnownedWindow> unownedWindows() { return {}; }
};

// No desktop to work on: nothing is visible and nothing can be hidden.
class NoWindowControl final : public WindowControl {
public:
    bool isProcessVisible(pid_t) override { return false; }
    bool hideProcess(pid_t) override { return false; }
};

} // namespace calmora::platform
