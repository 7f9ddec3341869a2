#include "helperlink/HelperManager.h"

#include "helperlink/LinkServiceNames.h"
#include "platform/BoundedJson.h"
#include "platform/CommandRunner.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/ProcessList.h"
#include "platform/UnixSocket.h"
#include "platform/UserServiceManager.h"
#include "records/BtConfig.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace calmora {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kServiceUnit = std::string(HelperManager::kAgentLabel) + ".service";
const std::string kSocketUnit = std::string(HelperManager::kAgentLabel) + ".socket";

void print(const std::string& line)
{
    std::cout << line << std::endl;
}

std::string describe(const std::error_code& error)
{
    return error.message();
}

// Where a helper started without a service manager records its process id, so it can be stopped.
fs::path directStartPidFile()
{
    return platform::socketPathForService(kHelperServiceName).parent_path() /
           (std::string(HelperManager::kAgentLabel) + ".pid");
}

void logCommand(const std::string& what, const platform::CommandResult& result)
{
    if (result.exitStatus)
        print(what + " exited with status " + std::to_string(*result.exitStatus));
    else
        print(what + " " + result.error);
}

bool answered(const platform::CommandResult& result)
{
    return result.started && result.exitStatus == 0;
}

// The process id a direct start of ours recorded.
std::optional<pid_t> directlyStartedHelperId()
{
    std::ifstream file(directStartPidFile());
    long pid = 0;
    if (!(file >> pid) || pid <= 1)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

// Whether the process runs our helper's program, not whatever took over a recorded id. Its file may have
// been replaced by an update in the meantime (then the kernel names it "... (deleted)", under the path it
// had before the swap), so the program's name is what is compared.
bool runsHelperProgram(pid_t pid)
{
    auto executable = platform::executablePath(pid);
    constexpr std::string_view kDeleted = " (deleted)";
    if (executable && executable->ends_with(kDeleted))
        executable->resize(executable->size() - kDeleted.size());
    return executable &&
           fs::path(*executable).filename() == HelperManager::installedExecutablePath().filename();
}

// Stops a helper that was started directly (no service manager), when it still runs our executable.
void stopDirectlyStartedHelper()
{
    const auto pid = directlyStartedHelperId();
    if (!pid)
        return;
    fs::remove(directStartPidFile());
    if (!runsHelperProgram(*pid))
        return;
    ::kill(*pid, SIGTERM);
    for (int attempt = 0; attempt < 200 && ::kill(*pid, 0) == 0; ++attempt) {
        if (!platform::executablePath(*pid))
            break;
        std::this_thread::sleep_for(10ms);
    }
}

// A helper that serves the link although neither our service unit nor a direct start of ours runs it:
// one started by hand or by tools/run.sh. Nothing here can stop it, and a second helper would only
// find the link taken, so it is left to serve. A listener that is no helper is the socket unit's
// service manager, which hands the link to the agent.
std::optional<pid_t> helperServingOutsideTheAgent()
{
    std::string error;
    const auto connection =
        platform::UnixSocket::connectToOwnUser(platform::socketPathForService(kHelperServiceName), error);
    const auto pid = connection ? connection->peerProcessId() : std::nullopt;
    if (!pid || !runsHelperProgram(*pid) || pid == directlyStartedHelperId() ||
        platform::runsInSystemdUnit(*pid, kServiceUnit))
        return std::nullopt;
    return pid;
}

bool copyTree(const fs::path& source, const fs::path& destination, std::error_code& error)
{
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return !error;
}

} // namespace

fs::path HelperManager::agentFolder()
{
    return platform::systemdUserUnitFolder();
}

fs::path HelperManager::agentServicePath()
{
    return agentFolder() / kServiceUnit;
}

fs::path HelperManager::agentSocketPath()
{
    return agentFolder() / kSocketUnit;
}

HelperManager::HelperManager(fs::path bundlePath,
                             std::shared_ptr<platform::UserServiceManager> serviceManager)
    : m_bundlePath(std::move(bundlePath)), m_serviceManager(std::move(serviceManager))
{
}

fs::path HelperManager::bundledHelperPath() const
{
    return m_bundlePath / "Contents" / "Library" / "LaunchServices" / "CalmoraHelper.app";
}

fs::path HelperManager::bundledExecutablePath() const
{
    return bundledHelperPath() / "Contents" / "MacOS" / "CalmoraHelper";
}

fs::path HelperManager::installedHelperPath()
{
    return BtConfig::getPath("CalmoraHelper.app", true);
}

fs::path HelperManager::installedExecutablePath()
{
    return BtConfig::getPath("CalmoraHelper.app/Contents/MacOS/CalmoraHelper", true);
}

void HelperManager::checkHelper()
{
    const bool agentMissing = isAgentPlistMissing();
    const bool outdated = isHelperOutdated();
    if (!agentMissing && !outdated) {
        print("Helper is updated");
        return;
    }
    // Nothing is written either: what is left undone is found missing or outdated at a later start.
    if (const auto serving = helperServingOutsideTheAgent()) {
        print("Another helper already serves (process " + std::to_string(*serving) + ", " +
              platform::executablePath(*serving).value_or("?") +
              "): using it, and leaving the installation for a later start");
        return;
    }
    if (agentMissing)
        installAgentPlist();
    if (outdated)
        copyHelper();
    reloadAgent();
}

bool HelperManager::isAgentPlistMissing()
{
    std::error_code error;
    return !fs::exists(fs::symlink_status(agentServicePath(), error)) ||
           !fs::exists(fs::symlink_status(agentSocketPath(), error));
}

bool HelperManager::isHelperOutdated()
{
    // Taking the installed path makes its folder, as it always does.
    const auto installed = digestOf(installedExecutablePath());
    const auto bundled = digestOf(bundledExecutablePath());
    {
        // Both new digests are kept in one write.
        std::lock_guard lock(m_digestsMutex);
        if (m_digestsChanged)
            keepDigests();
        m_digestsChanged = false;
    }
    return !bundled.empty() && bundled != installed;
}

bool HelperManager::FileIdentity::operator==(const FileIdentity& other) const
{
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

std::string HelperManager::digestOf(const fs::path& path)
{
    // A copy put in place by a rename is another file; a write in place moves both times on.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return fileMD5(path);
    const FileIdentity identity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    {
        std::lock_guard lock(m_digestsMutex);
        loadKeptDigests();
        if (const auto known = m_digests.find(path);
            known != m_digests.end() && known->second.identity == identity)
            return known->second.md5;
    }
    auto md5 = fileMD5(path);
    std::lock_guard lock(m_digestsMutex);
    if (md5.empty())
        m_digests.erase(path);
    else
        m_digests[path] = Digest{identity, md5};
    m_digestsChanged = true;
    return md5;
}

namespace {

// Where the digests outlive a start: the link's runtime folder, which only we may write and which goes
// when the session ends.
std::optional<fs::path> keptDigestsPath()
{
    std::string error;
    const auto folder = platform::linkRuntimeDirectory(error);
    if (!folder)
        return std::nullopt;
    return *folder / "helperDigests.json";
}

nlohmann::json timeJson(const timespec& time)
{
    return nlohmann::json::array({time.tv_sec, time.tv_nsec});
}

std::optional<timespec> timeFromJson(const nlohmann::json& json)
{
    if (!json.is_array() || json.size() != 2 || !json[0].is_number_integer() || !json[1].is_number_integer())
        return std::nullopt;
    timespec time{};
    time.tv_sec = json[0].get<time_t>();
    time.tv_nsec = json[1].get<long>();
    return time;
}

} // namespace

void HelperManager::loadKeptDigests()
{
    if (m_keptDigestsLoaded)
        return;
    m_keptDigestsLoaded = true;
    const auto path = keptDigestsPath();
    if (!path)
        return;
    std::error_code error;
    const auto text = platform::readStoredFile(*path, error);
    const auto kept = text ? platform::parseBoundedJson(*text) : nlohmann::json();
    if (!kept.is_object())
        return;
    // An entry that is not whole is left out: its file is digested again.
    for (const auto& item : kept.items()) {
        const auto& file = item.key();
        const auto& entry = item.value();
        if (!entry.is_object())
            continue;
        const auto modified = timeFromJson(entry.value("modified", nlohmann::json()));
        const auto changed = timeFromJson(entry.value("changed", nlohmann::json()));
        const auto number = [&entry](const char* key) {
            const auto found = entry.find(key);
            return found != entry.end() && found->is_number_integer() && *found >= 0;
        };
        const auto md5 = entry.find("md5");
        if (!modified || !changed || !number("device") || !number("inode") || !number("size") ||
            md5 == entry.end() || !md5->is_string())
            continue;
        m_digests[file] = Digest{FileIdentity{entry["device"].get<dev_t>(), entry["inode"].get<ino_t>(),
                                              entry["size"].get<off_t>(), *modified, *changed},
                                 md5->get<std::string>()};
    }
}

void HelperManager::keepDigests() const
{
    const auto path = keptDigestsPath();
    if (!path)
        return;
    auto kept = nlohmann::json::object();
    for (const auto& [file, digest] : m_digests) {
        kept[file.string()] = {{"device", digest.identity.device},
                               {"inode", digest.identity.inode},
                               {"size", digest.identity.size},
                               {"modified", timeJson(digest.identity.modified)},
                               {"changed", timeJson(digest.identity.changed)},
                               {"md5", digest.md5}};
    }
    // Only a cache: a start that cannot write it digests again next time.
    std::error_code error;
    platform::writeFileAtomically(*path, kept.dump(), error, fs::perms::owner_read | fs::perms::owner_write);
}

void HelperManager::installAgentPlist() const
{
    std::error_code error;
    if (!fs::exists(agentFolder(), error))
        fs::create_directories(agentFolder(), error);
    for (const auto& path : {agentServicePath(), agentSocketPath()}) {
        if (fs::exists(fs::symlink_status(path, error)) && !fs::remove(path, error)) {
            print("Failed to write to " + path.string() + ": " + describe(error));
            return;
        }
    }
    writeAgentPlist(agentServicePath());
}

void HelperManager::writeAgentPlist(const fs::path& path)
{
    std::error_code error;
    const auto socketUnit = path.parent_path() / kSocketUnit;
    if (!platform::writeFileAtomically(path, serviceUnitText(installedExecutablePath()), error) ||
        !platform::writeFileAtomically(
            socketUnit, socketUnitText(platform::socketPathForService(kHelperServiceName)), error))
        print("Failed to write plist file: " + describe(error));
}

std::string HelperManager::serviceUnitText(const fs::path& executable)
{
    // Restarted when it fails, not when it ends by itself: a helper that finds another one serving ends
    // with status 0, and starting it again would only repeat that.
    return "[Unit]\n"
           "Description=Calmora helper\n"
           "\n"
           "[Service]\n"
           "ExecStart=" +
           platform::systemdUnitValue(executable.string(), true) +
           "\n"
           "Restart=on-failure\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

std::string HelperManager::socketUnitText(const fs::path& socketPath)
{
    return "[Unit]\n"
           "Description=Calmora helper link\n"
           "\n"
           "[Socket]\n"
           "ListenStream=" +
           platform::systemdUnitValue(socketPath.string(), false) +
           "\n"
           "SocketMode=0600\n"
           "DirectoryMode=0700\n"
           "\n"
           "[Install]\n"
           "WantedBy=sockets.target\n";
}

void HelperManager::copyHelper() const
{
    const auto installed = installedHelperPath();
    const auto bundled = bundledHelperPath();
    const auto failed = [&](const std::string& reason) {
        print("Failed to copy helper from " + bundled.string() + " to " + installed.string() + ": " + reason);
    };
    // The copy goes beside the installed helper first and then takes its place in one rename, so a
    // helper starting meanwhile never runs a half-copied executable.
    const auto staging = installed.parent_path() / ".CalmoraHelper.app.new";
    std::error_code error;
    fs::remove_all(staging, error);
    if (!copyTree(bundled, staging, error)) {
        fs::remove_all(staging, error);
        return failed(describe(error));
    }
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) {
        fs::remove_all(staging, error); // now the previous helper
    } else {
        fs::remove_all(installed, error);
        if (::rename(staging.c_str(), installed.c_str()) != 0) {
            const int renameError = errno;
            fs::remove_all(staging, error);
            return failed(std::strerror(renameError));
        }
    }
    print("Copy helper from " + bundled.string() + " to " + installed.string());
}

platform::CommandResult HelperManager::systemctl(const std::vector<std::string>& arguments) const
{
    auto result = m_serviceManager->systemctl(arguments);
    std::string what = "systemctl --user";
    for (const auto& argument : arguments)
        what += " " + argument;
    if (result.started)
        logCommand(what, result);
    return result;
}

void HelperManager::unloadAgent(const std::vector<std::string>& arguments) const
{
    const auto result = systemctl(arguments);
    if (!result.started)
        print("Failed to unload helper: " + result.error);
    stopDirectlyStartedHelper();
}

void HelperManager::reloadAgent() const
{
    unloadAgent({"stop", kServiceUnit, kSocketUnit});

    const auto reload = systemctl({"daemon-reload"});
    if (answered(reload)) {
        const auto enable = systemctl({"enable", "--now", kSocketUnit, kServiceUnit});
        if (!enable.started)
            print("Failed to load helper: " + enable.error);
        return;
    }
    // No user service manager answers (a plain session, a container): start the helper ourselves.
    const auto executable = installedExecutablePath();
    std::string error;
    const auto pid = platform::startDetached({executable.string()}, error);
    if (!pid) {
        print("Failed to load helper: " + error);
        return;
    }
    print("Started helper directly: " + executable.string());
    std::string folderError;
    if (platform::linkRuntimeDirectory(folderError)) {
        std::error_code writeError;
        platform::writeFileAtomically(directStartPidFile(), std::to_string(*pid) + "\n", writeError);
    }
    // A socket unit listens from the moment it is loaded, so the requests sent right after the check
    // reach the helper. A helper started directly listens only once it runs: the check waits for it
    // (bounded), or the launch's requests, the endpoint for the helper's notices among them, are lost.
    if (!waitUntilListening(*pid))
        print("Helper started directly is not listening yet");
}

bool HelperManager::waitUntilListening(pid_t pid) const
{
    const auto socketPath = platform::socketPathForService(kHelperServiceName).string();
    const auto deadline = std::chrono::steady_clock::now() + m_directStartWait;
    for (;;) {
        std::string error;
        if (platform::UnixSocket::connectToOwnUser(socketPath, error))
            return true;
        // An ended helper (or one whose executable is gone) never will.
        if (::kill(pid, 0) != 0 || !platform::executablePath(pid))
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void HelperManager::uninstallHelper() const
{
    // Disabling (not only stopping) leaves no links to the unit files removed below.
    unloadAgent({"disable", "--now", kSocketUnit, kServiceUnit});
    std::error_code error;
    fs::remove(agentServicePath(), error);
    fs::remove(agentSocketPath(), error);
    const auto installed = installedHelperPath();
    if (fs::exists(installed, error))
        fs::remove_all(installed, error);
}

namespace {

// Whether both files can be read and hold the same bytes. Read side by side, they are compared without
// digesting either: the program compares its bundled resources with their copies on every start.
bool sameContents(const fs::path& first, const fs::path& second)
{
    std::error_code error;
    const auto size = fs::file_size(first, error);
    if (error || fs::file_size(second, error) != size || error)
        return false;
    std::ifstream one(first, std::ios::binary);
    std::ifstream other(second, std::ios::binary);
    if (!one || !other)
        return false;
    std::vector<char> left(64 * 1024);
    std::vector<char> right(left.size());
    while (one && other) {
        one.read(left.data(), static_cast<std::streamsize>(left.size()));
        other.read(right.data(), static_cast<std::streamsize>(right.size()));
        if (one.gcount() != other.gcount() ||
            std::memcmp(left.data(), right.data(), static_cast<std::size_t>(one.gcount())) != 0)
            return false;
    }
    return one.eof() && other.eof();
}

} // namespace

void HelperManager::copyFileIfChanged(const fs::path& source, const fs::path& destination)
{
    if (!std::ifstream(source, std::ios::binary) || sameContents(source, destination))
        return;
    std::error_code error;
    if (fs::exists(fs::symlink_status(destination, error))) {
        if (!fs::remove(destination, error))
            return;
    }
    // The copy lives below the base folder: the owner's bits of the source, nobody else's.
    if (fs::copy_file(source, destination, error))
        fs::permissions(destination, fs::status(destination, error).permissions() & fs::perms::owner_all,
                        error);
}

std::string HelperManager::fileMD5(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return {};
    char buffer[64 * 1024];
    while (file) {
        file.read(buffer, sizeof(buffer));
        if (file.gcount() > 0 &&
            EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(file.gcount())) != 1)
            return {};
    }
    if (file.bad())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    return md5DigestHex(digest, length);
}

std::string md5DigestHex(const unsigned char* digest, std::size_t length)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t index = 0; index < length; ++index) {
        text.push_back(kDigits[digest[index] >> 4]);
        text.push_back(kDigits[digest[index] & 0x0f]);
    }
    return text;
}

} // namespace calmora
