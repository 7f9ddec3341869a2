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
// _NET_WM_PID names it, or, for a window without one, whose X connection the process holds (as the
// X-Resource extension tells of local clients); a window is visible while it is viewable; hiding
// iconifies it. Without a display nothing is visible and nothing can be hidden, which is reported once.
//
// Each call of windowOwners() reads the window manager's client list (one round trip); what is known of
// a listed window is asked once and kept while it stays listed. isProcessVisible() and hideProcess()
// go by the list as windowOwners() last read it.
class X11WindowControl final : public WindowControl {
public:
    using Reporter = std::function<void(const std::string&)>;

    // Opens `displayName`, or $DISPLAY when none is given.
    explicit X11WindowControl(Reporter report, std::optional<std::string> displayName = std::nullopt);
    ~X11WindowControl() override;
    X11WindowControl(const X11WindowControl&) = delete;
    X11WindowControl& operator=(const X11WindowControl&) = delete;

    bool hasDisplay() const;
    bool isProcessVisible(pid_t pid) override;
    bool hideProcess(pid_t pid) override;
    std::optional<std::vector<pid_t>> windowOwners() override;
    std::vector<UnownedWindow> unownedWindows() override;

private:
    struct Display;
    struct WindowOwner {
        std::optional<pid_t> pid;
        std::string title; // when no process was found
    };
    std::vector<unsigned long> viewableWindowsOf(pid_t pid);
    // The window manager's client windows with their processes, read again or as last read; nothing
    // without a list.
    std::optional<std::vector<std::pair<unsigned long, pid_t>>> clientWindows(bool readAgain);
    void readClientList();
    WindowOwner ownerOf(unsigned long window);
    std::optional<pid_t> windowPid(unsigned long window);
    // The process holding the X connection that made `window`, for a local client.
    std::optional<pid_t> clientPid(unsigned long window);

    std::mutex m_mutex;
    std::unique_ptr<Display> m_display;
};

} // namespace calmora::platform
