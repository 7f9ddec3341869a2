#include "platform/BrowserPrograms.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace calmora::platform {

namespace {

constexpr std::pair<std::string_view, std::string_view> kPrograms[] = {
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

} // namespace

std::optional<std::string> browserNameForExecutable(std::string_view executable)
{
    const auto name = std::filesystem::path(executable).filename().string();
    for (const auto& [program, browser] : kPrograms) {
        if (name == program)
            return std::string(browser);
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> browserProgramFiles()
{
    std::vector<std::filesystem::path> candidates = {
        "/usr/lib/chromium/chromium",         "/usr/lib/chromium-browser/chromium-browser",
        "/opt/google/chrome/chrome",          "/opt/google/chrome-beta/chrome",
        "/opt/google/chrome-unstable/chrome", "/opt/microsoft/msedge/msedge",
        "/opt/microsoft/msedge-beta/msedge",  "/opt/microsoft/msedge-dev/msedge",
    };
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const auto end = std::min(folders.find(':'), folders.size());
        const auto folder = folders.substr(0, end);
        folders.remove_prefix(std::min(end + 1, folders.size()));
        if (folder.empty() || folder.front() != '/')
            continue;
        for (const auto& program : kPrograms)
            candidates.push_back(std::filesystem::path(folder) / program.first);
    }
    std::vector<std::filesystem::path> files;
    for (const auto& candidate : candidates) {
        std::error_code error;
        auto file = std::filesystem::canonical(candidate, error);
        // A link to a program of another name (a snap's launcher serves every snap) is left out.
        if (error || !std::filesystem::is_regular_file(file, error) ||
            !browserNameForExecutable(file.string()))
            continue;
        if (std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(std::move(file));
    }
    return files;
}

} // namespace calmora::platform
