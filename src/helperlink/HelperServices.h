#pragma once

#include "helperlink/SessionRunnerControl.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace calmora {

class ApplicationLoop;

// What the helper's request service works on. The helper's entry fills it with the real parts
// (withDefaults); tests replace single members.
struct HelperServices {
    // The session runner (the block engine's BlockExecutorContainer).
    std::shared_ptr<SessionRunnerControl> sessionRunner;
    // Ends the helper's main loop with the given status (exitHelper).
    std::function<void(int status)> terminate;
    // Asks the synchroniser for a pass; default: DataSynchronizer::shared()->needsSync = true.
    std::function<void()> requestSync;
    // Shows a desktop notification; the helper's entry hands in the desktop's, and without one
    // (withDefaults leaves it empty) notices are not shown.
    std::function<void(const std::string& title, const std::string& text)> notify;
    // The helper's bundle, whose Contents/Info.plist gives the version; default: the running program's.
    std::filesystem::path bundlePath;

    // Fills every empty member but `sessionRunner` and `notify` with the real part; `terminate` ends
    // `loop` when one is given, else the process.
    HelperServices& withDefaults(std::shared_ptr<ApplicationLoop> loop = nullptr);
};

} // namespace calmora
