#include "platform/BrowserPrograms.h"

#include <filesystem>
#include <utility>

namespace calmora::platform {

std::optional<std::string> browserNameForExecutable(std::string_view executable)
{
    static const std::pair<std::string_view, std::string_view> programs[] = {
        {"chromium", "Google Chrome"},
        {"chromium-browser", "Google Chrome"},
        {"chrome", "Google Chrome"},
        {"google-chrome", "Google Chrome"},
        {"google-chrome-stable", "Google Chrome"},
        {"google-chrome-beta", "Google Chrome"},
        {"google-chrome-unstable", "Google Chrome"},
        {"msedge", "Microsoft Edge"},
        {"microsoft-edge", "Microsoft Edge"},
        {"microsoft-edge-stable", "Microsoft Edge"},
        {"microsoft-edge-beta", "Microsoft Edge"},
        {"microsoft-edge-dev", "Microsoft Edge"},
    };
    const auto name = std::filesystem::path(executable).filename().string();
    for (const auto& [program, browser] : programs) {
        if (name == program)
            return std::string(browser);
    }
    return std::nullopt;
}

} // namespace calmora::platform
