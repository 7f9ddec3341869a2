#pragma once

#include "platform/DesktopNotifier.h"
#include "platform/WindowControl.h"

#include <memory>

namespace calmora {

// The desktop session's services the helper works with. Only the program's entry makes the real ones,
// so that nothing else links the desktop's libraries.
struct HelperDesktop {
    std::shared_ptr<platform::WindowControl> windows;
    std::shared_ptr<platform::DesktopNotifier> notifier;
};

// The helper program: serves the helper link, runs the session runner and the synchroniser until
// SIGTERM, SIGINT or the main program's exitHelper; returns the exit status.
int helperMain(HelperDesktop desktop);

} // namespace calmora
