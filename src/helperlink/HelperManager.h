#pragma once

#include "platform/UserServiceManager.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace calmora {

// Installs the helper program as a per-user agent and keeps the installed copy in step with the one in
// the main program's bundle. The agent is a pair of systemd user units in $XDG_CONFIG_HOME/systemd/user:
// a socket unit listening on the helper's service socket and a service unit that runs the installed
// helper (restarted when it fails, started with the session). All operations run synchronously
// and report problems only by printing them.
//
// The program's entry makes one with the bundle it runs from and the user's service manager. It keeps
// the digests it took, in memory and for later starts of the session in the link's runtime folder: a
// file whose identity, size and times have not changed since it was digested is not read again, so a
// helper check digests each executable at most once, and one after it (or after a start before) none.
class HelperManager {
public:
    static constexpr std::string_view kAgentLabel = "com.calmora.CalmoraHelper";

    // `bundlePath`: the main program's bundle, whose helper is installed; `serviceManager` loads the
    // units.
    HelperManager(std::filesystem::path bundlePath,
                  std::shared_ptr<platform::UserServiceManager> serviceManager);

    // $XDG_CONFIG_HOME/systemd/user.
    static std::filesystem::path agentFolder();
    // The service unit (the agent file) and the socket unit beside it.
    static std::filesystem::path agentServicePath();
    static std::filesystem::path agentSocketPath();
    // BASE/CalmoraHelper.app and its executable (asking creates the executable's folder, as the
    // base folder's paths do).
    static std::filesystem::path installedHelperPath();
    static std::filesystem::path installedExecutablePath();
    // BUNDLE/Contents/Library/LaunchServices/CalmoraHelper.app and its executable.
    std::filesystem::path bundledHelperPath() const;
    std::filesystem::path bundledExecutablePath() const;

    // The helper check run at start: writes a missing agent, copies an outdated helper, reloads;
    // prints "Helper is updated" when nothing needs doing. While a helper that neither the agent nor a
    // direct start of ours runs serves the link (one started by hand), it says so and does nothing.
    void checkHelper();

    // True when either unit file is missing.
    static bool isAgentPlistMissing();
    // True when the bundle's executable has a digest and it differs from the installed one's.
    bool isHelperOutdated();
    // Creates the unit folder, removes old unit files and writes new ones.
    void installAgentPlist() const;
    // Writes the service unit to `path` and the socket unit beside it.
    static void writeAgentPlist(const std::filesystem::path& path);
    // Replaces the installed helper by a copy of the bundle's one (copied beside it, then renamed).
    void copyHelper() const;
    // Stops the agent, then loads it again (daemon-reload, enable --now); without a user service
    // manager, starts the installed helper directly.
    void reloadAgent() const;
    // Stops the agent and removes the unit files and the installed helper.
    void uninstallHelper() const;
    // How long a load without a user service manager waits for the helper it started to listen
    // (10 s unless changed).
    void setDirectStartWait(std::chrono::milliseconds bound) { m_directStartWait = bound; }

    // Copies `source` over `destination` when their contents differ; nothing when the source is unreadable.
    static void copyFileIfChanged(const std::filesystem::path& source,
                                  const std::filesystem::path& destination);
    // The file's MD5 in lower-case hex; empty text when it cannot be read.
    static std::string fileMD5(const std::filesystem::path& path);

    // The unit texts for an installed executable and a socket path.
    static std::string serviceUnitText(const std::filesystem::path& executable);
    static std::string socketUnitText(const std::filesystem::path& socketPath);

private:
    // What a file was when it was digested: a different file, size or time means it changed.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileIdentity& other) const;
    };
    struct Digest {
        FileIdentity identity;
        std::string md5;
    };
    // fileMD5, taken again only when the file is not the one digested last time.
    std::string digestOf(const std::filesystem::path& path);
    // The digests kept by earlier starts, read once; and writing them back. Under m_digestsMutex.
    void loadKeptDigests();
    void keepDigests() const;
    platform::CommandResult systemctl(const std::vector<std::string>& arguments) const;
    void unloadAgent(const std::vector<std::string>& arguments) const;
    // Whether the helper started directly as `pid` listens on its socket within m_directStartWait.
    bool waitUntilListening(pid_t pid) const;

    std::filesystem::path m_bundlePath;
    std::shared_ptr<platform::UserServiceManager> m_serviceManager;
    std::mutex m_digestsMutex;
    std::map<std::filesystem::path, Digest> m_digests;
    bool m_keptDigestsLoaded = false;
    bool m_digestsChanged = false;
    std::chrono::milliseconds m_directStartWait{std::chrono::seconds(10)};
};

// The lower-case hexadecimal form of a finished digest, two digits per byte.
std::string md5DigestHex(const unsigned char* digest, std::size_t length);

} // namespace calmora
