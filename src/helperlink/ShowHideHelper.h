#pragma once

#include "helperlink/ProcessIdentityCache.h"
#include "platform/ProcessSource.h"
#include "platform/WindowControl.h"

#include <sys/types.h>

#include <set>
#include <string>

namespace calmora {

// Walks the processes that own the window manager's client windows (every running process where there
// is no such list), reports which of the given browsers run and hides the visible windows of blocked
// applications. A process counts when it runs in the sandbox of an installed flatpak
// application or its executable is the program of an installed desktop application; its name is that
// application's name. Command-line programs are ignored.
// Keeps no state of its own (a caller may keep the processes' identities between calls); writes its own log
// "oc.log" in the base folder's "log" folder. The windows and the processes it works on are the desktop's and
// /proc's, unless a caller hands in others.
class ShowHideHelper {
public:
    ShowHideHelper() = delete;

    // Appends the message and a line feed to "oc.log".
    static void log(const std::string& message);
    // Logs one line describing the process.
    static void printInfo(pid_t pid);
    // Hides visible processes whose executable lies below one of `bundlePaths` (compared ignoring
    // ASCII case): "block:<executable path>" for each; plus the running browsers of `browsers`.
    static std::set<std::string> hideApplication(const std::set<std::string>& bundlePaths,
                                                 const std::set<std::string>& browsers);
    static std::set<std::string> hideApplication(const std::set<std::string>& bundlePaths,
                                                 const std::set<std::string>& browsers,
                                                 platform::WindowControl& windows,
                                                 const platform::ProcessSource& processes);
    // Hides visible processes of the applications named in `names` (ignoring ASCII case):
    // "block:<name>" for each one hidden; plus the running browsers of `browsers`.
    // With `notedHidden` given, a blocked process that is already hidden is logged only the first time
    // its name is met (the caller keeps the set for as long as it blocks), so "oc.log" does not grow
    // by a line a second for an application that stays hidden.
    // With `identities` given, the processes met are named once and kept there between calls.
    static std::set<std::string> hideApplicationWithNames(const std::set<std::string>& names,
                                                          const std::set<std::string>& browsers,
                                                          std::set<std::string>* notedHidden = nullptr,
                                                          ProcessIdentityCache* identities = nullptr);
    static std::set<std::string> hideApplicationWithNames(const std::set<std::string>& names,
                                                          const std::set<std::string>& browsers,
                                                          platform::WindowControl& windows,
                                                          const platform::ProcessSource& processes,
                                                          std::set<std::string>* notedHidden = nullptr,
                                                          ProcessIdentityCache* identities = nullptr);
};

} // namespace calmora
