#pragma once

#include "platform/UserServiceManager.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// Installs the helper program as a per-user agent and keeps the installed copy in step with the one in
// the main program's bundle. The agent is a pair of systemd user units in $XDG_CONFIG_HOME/systemd/user:
// a socket unit listening on the helper's service socket and a service unit that runs the installed
// helper (restarted whenever it exits, started with the session). All operations run synchronously
// and report problems only by printing them.
class HelperManager {
public:
    HelperManager() = delete;

    static constexpr std::string_view kAgentLabel = "com.calmora.CalmoraHelper";

    // $XDG_CONFIG_HOME/systemd/user.
    static std::filesystem::path agentFolder();
    // The service unit (the agent file) and the socket unit beside it.
    static std::filesystem::path agentServicePath();
    static std::filesystem::path agentSocketPath();
    // BUNDLE/Contents/Library/LaunchServices/CalmoraHelper.app and its executable.
    static std::filesystem::path bundledHelperPath();
    static std::filesystem::path bundledExecutablePath();
    // BASE/CalmoraHelper.app and its executable (asking creates the executable's folder, as the
    // base folder's paths do).
    static std::filesystem::path installedHelperPath();
    static std::filesystem::path installedExecutablePath();

    // The helper check run at start: writes a missing agent, copies an outdated helper, reloads;
    // prints "Helper is updated" when nothing needs doing.
    static void checkHelper();

    // True when either unit file is missing.
    static bool isAgentPlistMissing();
    // True when the bundle's executable has a digest and it differs from the installed one's.
    static bool isHelperOutdated();
    // Creates the unit folder, removes old unit files and writes new ones.
    static void installAgentPlist();
    // Writes the service unit to `path` and the socket unit beside it.
    static void writeAgentPlist(const std::filesystem::path& path);
    // Replaces the installed helper by a copy of the bundle's one (copied beside it, then renamed).
    static void copyHelper();
    // Stops the agent, then loads it again (daemon-reload, enable --now); without a user service
    // manager, starts the installed helper directly.
    static void reloadAgent();
    // Stops the agent and removes the unit files and the installed helper.
    static void uninstallHelper();
    // Copies `source` over `destination` when their digests differ; nothing when the source is unreadable.
    static void copyFileIfChanged(const std::filesystem::path& source,
                                  const std::filesystem::path& destination);
    // The file's MD5 in lower-case hex; empty text when it cannot be read.
    static std::string fileMD5(const std::filesystem::path& path);

    // The service manager that loads the units; by default the real `systemctl --user`. Tests replace
    // it; nullptr goes back to the default.
    static void setServiceManager(std::shared_ptr<platform::UserServiceManager> manager);
    // The main program's bundle; by default the running program's (tests point it elsewhere).
    static void setBundlePathForTesting(std::optional<std::filesystem::path> bundlePath);

    // The unit texts for an installed executable and a socket path.
    static std::string serviceUnitText(const std::filesystem::path& executable);
    static std::string socketUnitText(const std::filesystem::path& socketPath);
};

// The lower-case hexadecimal form of a finished digest, two digits per byte.
std::string md5DigestHex(const unsigned char* digest, std::size_t length);

} // namespace calmora
