#pragma once

#include "platform/WindowControl.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calmora::platform {

// Window control on an X11 display: a process's windows are the top-level client windows whose
// _NET_WM_PID names it; a window is visible while it is viewable; hiding iconifies it. Without a
// display nothing is visible and nothing can be hidden, which is reported once.
class X11WindowControl final : public WindowControl {
public:
    using Reporter = std::function<void(const std::string&)>;

    // Opens `displayName`, or $DISPLAY when none is given.
    explicit X11WindowControl(Reporter report, std::optional<std::string> displayName = std::nullopt);
    ~X11WindowControl() override;
    X11WindowControl(const X11WindowControl&) = delete;
    X11WindowControl& operator=(const X11WindowControl&) = delete;

    // The process's shared instance on $DISPLAY, made on first use with `report`.
    static std::shared_ptr<X11WindowControl> shared(Reporter report);
    // Replaces the shared instance (tests); nullptr makes the next use open $DISPLAY afresh.
    static void setShared(std::shared_ptr<X11WindowControl> control);

    bool hasDisplay() const;
    bool isProcessVisible(pid_t pid) override;
    bool hideProcess(pid_t pid) override;
    std::optional<std::vector<pid_t>> windowOwners() override;

private:
    struct Display;
    std::vector<unsigned long> viewableWindowsOf(pid_t pid);
    // The window manager's client windows with their processes; nothing without a list.
    std::optional<std::vector<std::pair<unsigned long, pid_t>>> clientWindows();
    std::optional<pid_t> windowPid(unsigned long window);

    std::mutex m_mutex;
    std::unique_ptr<Display> m_display;
};

} // namespace calmora::platform
