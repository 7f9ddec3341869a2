#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ApplicationDirectory.h"

namespace calmora::platform {

// The installed applications as the desktop's menus know them: the desktop entries (*.desktop) of
// each "applications" folder of the data directories. A file name seen in an earlier folder shadows
// the same file name in later ones, even when the earlier entry is hidden or unusable, so a user's
// own override (NoDisplay=true, Hidden=true) removes a system entry.
//
// Listed are entries of Type=Application with a Name that are neither NoDisplay nor Hidden and whose
// TryExec (when given) and Exec program can be found. Hidden files (".name") and sub-folders are not
// read. Within a folder, entries come in file name order.
class DesktopEntryDirectory final : public ApplicationDirectory {
public:
    // Reads the given folders, highest priority first. `searchPath` is the PATH used to find the
    // programs named without a slash.
    DesktopEntryDirectory(std::vector<std::filesystem::path> folders, std::string searchPath);

    // $XDG_DATA_HOME/applications, then each folder of $XDG_DATA_DIRS (default
    // "/usr/local/share:/usr/share") followed by "/applications"; PATH from the environment.
    static DesktopEntryDirectory fromEnvironment();

    // Nothing only when none of the folders could be listed.
    std::optional<std::vector<InstalledApplication>> listApplications() const override;

    const std::vector<std::filesystem::path>& folders() const { return m_folders; }

private:
    std::vector<std::filesystem::path> m_folders;
    std::string m_searchPath;
};

} // namespace calmora::platform
