/*
 * Recognises browsers by the file name of their program, finds the installed ones and reads their
 * command lines. One table of program names decides what counts as a browser, what is searched for
 * in PATH and what is accepted once links are resolved. The argument functions work apart from it:
 * a command line is first brought into separate arguments, then its options are looked up.
 */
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
    // Only the last path component counts, and it must match whole: "/opt/google/chrome/chrome" is
    // found, a file named "chrome-sandbox" is not.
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
        // Without a further ':' find() gives npos, which the minimum turns into the rest of the
        // text. For "/usr/bin:/bin" end is 8, and 9 characters go, leaving "/bin".
        const auto end = std::min(folders.find(':'), folders.size());
        const auto folder = folders.substr(0, end);
        folders.remove_prefix(std::min(end + 1, folders.size()));
        // An empty or relative entry would depend on the current directory.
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
        // Several candidates can resolve to one file, such as a link in a PATH folder and a fixed
        // path above; the first keeps its place.
        if (std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(std::move(file));
    }
    return files;
}

// The first match wins. Only the "name=value" form is found, and "name=" gives an empty string,
// not nothing.
std::optional<std::string> browserOption(const std::vector<std::string>& arguments, std::string_view name)
{
    const auto prefix = std::string(name) + "=";
    for (const auto& argument : arguments) {
        if (argument.starts_with(prefix))
            return argument.substr(prefix.size());
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> browserMainProcessArguments(std::vector<std::string> arguments)
{
    // A process can show its whole command line as one string joined by spaces; it is split so
    // that options can be matched by their start.
    if (arguments.size() == 1 && arguments[0].find(' ') != std::string::npos) {
        const std::string title = arguments[0];
        arguments.clear();
        std::size_t start = 0;
        while (start <= title.size()) {
            auto end = title.find(' ', start);
            if (end == std::string::npos)
                end = title.size();
            // Runs of spaces add no empty arguments.
            if (end > start)
                arguments.push_back(title.substr(start, end - start));
            start = end + 1;
        }
    }
    // Any value of this option, even an empty one, rules the process out as a main process.
    if (browserOption(arguments, "--type"))
        return std::nullopt;
    return arguments;
}

} // namespace calmora::platform
