#include "platform/DesktopEntryDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/DesktopEntryFile.h"
#include "platform/Folders.h"
#include "platform/ProcessList.h"

namespace calmora::platform {

namespace {

std::string environmentOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// Names and paths travel inside JSON documents (blocklists, sessions), which hold only UTF-8; an entry
// that breaks the format's UTF-8 rule is left out rather than fail every later save.
bool isValidUtf8(const std::string& text)
{
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// The desktop entry files directly in `folder`, in file name order; nothing when it cannot be listed.
std::optional<std::vector<std::filesystem::path>> entryFilesIn(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator iterator(folder, error);
    if (error)
        return std::nullopt;
    std::vector<std::filesystem::path> files;
    for (const auto& item : iterator) {
        const std::string fileName = item.path().filename().string();
        if (fileName.starts_with('.') || !fileName.ends_with(".desktop"))
            continue;
        std::error_code typeError;
        if (!item.is_regular_file(typeError))
            continue;
        files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Exported flatpak entries say their application in "X-Flatpak"; older ones only in their Exec line.
std::string flatpakIdOf(const DesktopEntryFile& entry)
{
    if (auto id = entry.value("X-Flatpak"); id && !id->empty())
        return *id;
    const auto exec = entry.value("Exec");
    const auto arguments = exec ? DesktopEntryFile::execArguments(*exec) : std::nullopt;
    return arguments ? flatpakIdFromCommandLine(*arguments).value_or("") : std::string{};
}

std::optional<InstalledApplication> applicationFrom(const std::filesystem::path& file,
                                                    std::string_view searchPath)
{
    const auto entry = DesktopEntryFile::read(file);
    if (!entry || entry->value("Type") != "Application" || entry->boolean("NoDisplay") ||
        entry->boolean("Hidden"))
        return std::nullopt;
    const auto name = entry->value("Name");
    if (!name || name->empty() || !isValidUtf8(*name))
        return std::nullopt;
    // TryExec names a program that must exist for the entry to count as installed.
    if (const auto tryExec = entry->value("TryExec"); tryExec && !findExecutable(*tryExec, searchPath))
        return std::nullopt;
    const auto exec = entry->value("Exec");
    const auto program = exec ? DesktopEntryFile::execProgram(*exec) : std::nullopt;
    const auto executable = program ? findExecutable(*program, searchPath) : std::nullopt;
    if (!executable || !isValidUtf8(executable->string()))
        return std::nullopt;
    return InstalledApplication{*name, *executable, entry->list("Categories"), file, flatpakIdOf(*entry)};
}

} // namespace

DesktopEntryDirectory::DesktopEntryDirectory(std::vector<std::filesystem::path> folders,
                                             std::string searchPath)
    : m_folders(std::move(folders)), m_searchPath(std::move(searchPath))
{
}

DesktopEntryDirectory DesktopEntryDirectory::fromEnvironment()
{
    std::vector<std::filesystem::path> folders{dataHomeDirectory() / "applications"};
    for (const auto& dataFolder :
         absoluteFolders(environmentOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share")))
        folders.push_back(dataFolder / "applications");
    return DesktopEntryDirectory(std::move(folders), environmentOr("PATH", "/usr/local/bin:/usr/bin:/bin"));
}

std::optional<std::vector<InstalledApplication>> DesktopEntryDirectory::listApplications() const
{
    std::vector<InstalledApplication> applications;
    std::set<std::string> claimedFileNames;
    bool listedAny = false;
    for (const auto& folder : m_folders) {
        const auto files = entryFilesIn(folder);
        if (!files)
            continue;
        listedAny = true;
        for (const auto& file : *files) {
            // The first folder that holds a file name decides for it, whatever that entry says.
            if (!claimedFileNames.insert(file.filename().string()).second)
                continue;
            if (auto application = applicationFrom(file, m_searchPath))
                applications.push_back(std::move(*application));
        }
    }
    if (!listedAny)
        return std::nullopt;
    return applications;
}

} // namespace calmora::platform
