#include "helperlink/ShowHideHelper.h"

#include "blocklists/AppListQuery.h"
#include "platform/BrowserPrograms.h"
#include "platform/ProcessList.h"
#include "platform/Utf8Text.h"
#include "platform/desktop/X11WindowControl.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace calmora {

namespace {

namespace fs = std::filesystem;

// The name a running process goes by: the installed application of its flatpak sandbox, else the
// installed application that runs its executable, else a browser's name; nothing for a command-line
// program.
std::optional<std::string> applicationNameForProcess(const AppListQuery& catalogue,
                                                     const platform::ProcessSource& processes, pid_t pid,
                                                     const std::string& executable)
{
    if (const auto flatpakId = processes.flatpakApplicationId(pid)) {
        if (auto application = catalogue.applicationForFlatpakId(*flatpakId))
            return application->name;
    }
    if (auto application = catalogue.applicationForExecutable(executable))
        return application->name;
    return platform::browserNameForExecutable(executable);
}

void addRunningBrowsers(const std::set<std::string>& browsers, const std::string& applicationName,
                        const std::string& executable, std::set<std::string>& result)
{
    const auto browserName = platform::browserNameForExecutable(executable);
    for (const auto& browser : browsers) {
        if (platform::equalsIgnoringAsciiCase(browser, applicationName) ||
            (browserName && platform::equalsIgnoringAsciiCase(browser, *browserName)))
            result.insert(browser);
    }
}

// Calls `visit` with every process whose executable can be read, in process id order.
template <typename Visit>
void forEachProcessWithExecutable(const platform::ProcessSource& processes, Visit&& visit)
{
    for (const pid_t pid : processes.processIds()) {
        if (const auto executable = processes.executablePath(pid))
            visit(pid, *executable);
    }
}

// Appends whole entries to "oc.log", one write per entry on an appending descriptor, so entries of
// concurrent callers never mix.
void appendToOcLog(const std::string& entry)
{
    const fs::path path = BtConfig::appSupportDirectory() + "/log/oc.log";
    std::error_code error;
    if (!fs::exists(path, error))
        BtConfig::createFolder(path.parent_path(), error);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] auto written = ::write(fd, entry.data(), entry.size());
    ::close(fd);
}

std::shared_ptr<platform::WindowControl> desktopWindows()
{
    return platform::X11WindowControl::shared([](const std::string& line) { HelperLog::log(line); });
}

} // namespace

void ShowHideHelper::log(const std::string& message)
{
    // Process and application names come from outside: one entry stays one line.
    appendToOcLog(platform::escapeControlCharacters(message) + "\n");
}

void ShowHideHelper::printInfo(pid_t pid)
{
    const auto name = platform::escapeControlCharacters(platform::commandName(pid).value_or(std::string{}));
    const auto parent = platform::parentProcessId(pid).value_or(0);
    const auto path =
        platform::escapeControlCharacters(platform::executablePath(pid).value_or(std::string{}));
    char line[8192];
    std::snprintf(line, sizeof(line), "%d\t%d\t%-15s\t%s\tproc_name=%s\tpath=%s\n", static_cast<int>(pid),
                  static_cast<int>(parent), name.c_str(), name.c_str(), name.c_str(), path.c_str());
    appendToOcLog(std::string(line) + "\n");
}

std::set<std::string> ShowHideHelper::hideApplicationWithNames(const std::set<std::string>& names,
                                                               const std::set<std::string>& browsers,
                                                               std::set<std::string>* notedHidden)
{
    return hideApplicationWithNames(names, browsers, *desktopWindows(), platform::ProcProcessSource(),
                                    notedHidden);
}

std::set<std::string> ShowHideHelper::hideApplicationWithNames(const std::set<std::string>& names,
                                                               const std::set<std::string>& browsers,
                                                               platform::WindowControl& windows,
                                                               const platform::ProcessSource& processes,
                                                               std::set<std::string>* notedHidden)
{
    std::set<std::string> result;
    const auto catalogue = AppListQuery::shared();
    forEachProcessWithExecutable(processes, [&](pid_t pid, const std::string& executable) {
        const auto name = applicationNameForProcess(*catalogue, processes, pid, executable);
        if (!name || platform::equalsIgnoringAsciiCase(*name, "Calmora"))
            return;
        addRunningBrowsers(browsers, *name, executable, result);
        const bool blocked = std::any_of(names.begin(), names.end(), [&](const std::string& blockedName) {
            return platform::equalsIgnoringAsciiCase(blockedName, *name);
        });
        if (!blocked)
            return;
        if (windows.isProcessVisible(pid)) {
            log("Blocking " + *name);
            if (windows.hideProcess(pid))
                result.insert("block:" + *name);
        } else if (!notedHidden || notedHidden->insert(*name).second) {
            log("Not visible " + *name);
        }
    });
    return result;
}

std::set<std::string> ShowHideHelper::hideApplication(const std::set<std::string>& bundlePaths,
                                                      const std::set<std::string>& browsers)
{
    return hideApplication(bundlePaths, browsers, *desktopWindows(), platform::ProcProcessSource());
}

std::set<std::string> ShowHideHelper::hideApplication(const std::set<std::string>& bundlePaths,
                                                      const std::set<std::string>& browsers,
                                                      platform::WindowControl& windows,
                                                      const platform::ProcessSource& processes)
{
    std::set<std::string> result;
    const auto catalogue = AppListQuery::shared();
    forEachProcessWithExecutable(processes, [&](pid_t pid, const std::string& executable) {
        if (const auto name = applicationNameForProcess(*catalogue, processes, pid, executable))
            addRunningBrowsers(browsers, *name, executable, result);
        const bool inBundle =
            std::any_of(bundlePaths.begin(), bundlePaths.end(), [&](const std::string& bundlePath) {
                return !bundlePath.empty() && platform::startsWithIgnoringAsciiCase(executable, bundlePath);
            });
        if (inBundle && windows.isProcessVisible(pid) && windows.hideProcess(pid))
            result.insert("block:" + executable);
    });
    return result;
}

} // namespace calmora
