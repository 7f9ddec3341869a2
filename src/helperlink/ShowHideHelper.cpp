/*
 * Hides the windows of blocked applications and gathers the browsers found running, in one walk
 * over the candidate processes. Both hide methods pass a visitor to forEachCandidateProcess, which
 * picks the processes and gets their identities from a cache, and the visitor adds to a single
 * result set. In that set "block:" marks a hidden process, while a bare entry is a running
 * browser. Log entries end in appendToOcLog, which opens and closes the file for each one and
 * gives up quietly when it cannot be opened.
 */
#include "helperlink/ShowHideHelper.h"

#include "blocklists/AppListQuery.h"
#include "platform/Files.h"
#include "platform/ProcessList.h"
#include "platform/Utf8Text.h"
#include "records/BtConfig.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace calmora {

namespace {

namespace fs = std::filesystem;

void addRunningBrowsers(const std::set<std::string>& browsers, const ProcessIdentity& process,
                        std::set<std::string>& result)
{
    // The entry keeps the spelling of `browsers`, not of the process: "Firefox" in the list and a
    // process named "firefox" give "Firefox". Several processes of one browser still give one
    // entry.
    for (const auto& browser : browsers) {
        if ((process.applicationName &&
             platform::equalsIgnoringAsciiCase(browser, *process.applicationName)) ||
            (process.browserName && platform::equalsIgnoringAsciiCase(browser, *process.browserName)))
            result.insert(browser);
    }
}

// Calls `visit` with every process that can own a window and whose executable can be read, in process
// id order: the owners of the window manager's client windows, or every process where there is no
// such list. Identities come from `identities`, which then forgets the processes not met.
template <typename Visit>
void forEachCandidateProcess(platform::WindowControl& windows, const platform::ProcessSource& processes,
                             ProcessIdentityCache& identities, Visit&& visit)
{
    const auto catalogue = AppListQuery::shared();
    const auto owners = windows.windowOwners();
    const auto check = owners ? ProcessIdentityCache::Check::handle : ProcessIdentityCache::Check::stamp;
    // Only an absent list falls back to all processes; a list that is present but empty visits
    // none.
    for (const pid_t pid : owners ? *owners : processes.processIds()) {
        if (const auto* identity = identities.identity(pid, processes, catalogue, check))
            visit(pid, *identity);
    }
    // Has to follow the loop: earlier, it would drop identities of processes the walk has not
    // reached yet.
    identities.forgetUnmet();
}

// Appends whole entries to "oc.log", one write per entry on an appending descriptor, so entries of
// concurrent callers never mix.
void appendToOcLog(const std::string& entry)
{
    const fs::path path = BtConfig::appSupportDirectory() + "/log/oc.log";
    std::error_code error;
    // The folder is made only when the log file is missing. A failure here is not checked, as
    // opening the file then fails too.
    if (!fs::exists(path, error))
        BtConfig::createFolder(path.parent_path(), error);
    const int fd = platform::openOwnFileForAppending(path, error);
    if (fd < 0)
        return;
    [[maybe_unused]] auto written = ::write(fd, entry.data(), entry.size());
    ::close(fd);
}

} // namespace

void ShowHideHelper::log(const std::string& message)
{
    // Process and application names come from outside: one entry stays one line.
    appendToOcLog(platform::escapeControlCharacters(message) + "\n");
}

void ShowHideHelper::printInfo(pid_t pid)
{
    // A value that cannot be read becomes an empty text or parent 0, so a line is written even for
    // a process that has just ended.
    const auto name = platform::escapeControlCharacters(platform::commandName(pid).value_or(std::string{}));
    const auto parent = platform::parentProcessId(pid).value_or(0);
    const auto path =
        platform::escapeControlCharacters(platform::executablePath(pid).value_or(std::string{}));
    char line[8192];
    // At most 8191 characters fit; a longer text is cut and loses its own line feed, and the one
    // added below still ends the entry.
    std::snprintf(line, sizeof(line), "%d\t%d\t%-15s\t%s\tproc_name=%s\tpath=%s\n", static_cast<int>(pid),
                  static_cast<int>(parent), name.c_str(), name.c_str(), name.c_str(), path.c_str());
    appendToOcLog(std::string(line) + "\n");
}

std::set<std::string> ShowHideHelper::hideApplicationWithNames(const std::set<std::string>& names,
                                                               const std::set<std::string>& browsers,
                                                               platform::WindowControl& windows,
                                                               const platform::ProcessSource& processes,
                                                               std::set<std::string>* notedHidden,
                                                               ProcessIdentityCache* identities)
{
    std::set<std::string> result;
    // Stands in when the caller keeps no cache, so identities then last for this call only.
    ProcessIdentityCache once;
    forEachCandidateProcess(
        windows, processes, identities ? *identities : once, [&](pid_t pid, const ProcessIdentity& process) {
            // Skipped before anything else, so the program itself is not hidden even when `names`
            // lists it.
            if (!process.applicationName ||
                platform::equalsIgnoringAsciiCase(*process.applicationName, "Calmora"))
                return;
            const std::string& name = *process.applicationName;
            // Comes before the blocked check, so a browser is reported whether or not it is
            // blocked itself.
            addRunningBrowsers(browsers, process, result);
            const bool blocked = std::any_of(names.begin(), names.end(), [&](const std::string& blockedName) {
                return platform::equalsIgnoringAsciiCase(blockedName, name);
            });
            if (!blocked)
                return;
            if (windows.isProcessVisible(pid)) {
                log("Blocking " + name);
                // The entry depends on the hide succeeding, though the log line above is written
                // either way. It carries the application's own spelling: "steam" in `names` and an
                // application "Steam" give "block:Steam".
                if (windows.hideProcess(pid))
                    result.insert("block:" + name);
            } else if (!notedHidden || notedHidden->insert(name).second) {
                log("Not visible " + name);
            }
        });
    return result;
}

std::set<std::string> ShowHideHelper::hideApplication(const std::set<std::string>& bundlePaths,
                                                      const std::set<std::string>& browsers,
                                                      platform::WindowControl& windows,
                                                      const platform::ProcessSource& processes)
{
    std::set<std::string> result;
    ProcessIdentityCache once;
    forEachCandidateProcess(windows, processes, once, [&](pid_t pid, const ProcessIdentity& process) {
        // Without an application name the process is not counted as a browser, but it can still be
        // hidden below, because that match uses only the executable's path.
        if (process.applicationName)
            addRunningBrowsers(browsers, process, result);
        const auto& executable = process.executable;
        const bool inBundle =
            std::any_of(bundlePaths.begin(), bundlePaths.end(), [&](const std::string& bundlePath) {
                // An empty path is a prefix of every executable and would get every visible
                // process hidden.
                return !bundlePath.empty() && platform::startsWithIgnoringAsciiCase(executable, bundlePath);
            });
        // The order matters: only matching processes are asked about their windows, only visible
        // ones are hidden, and only a successful hide is reported.
        if (inBundle && windows.isProcessVisible(pid) && windows.hideProcess(pid))
            result.insert("block:" + executable);
    });
    return result;
}

} // namespace calmora
