#include "records/BtConfig.h"

#include "platform/Folders.h"
#include "records/HelperLog.h"

#include <sys/stat.h>

#include <cerrno>

namespace calmora {

namespace fs = std::filesystem;

std::string BtConfig::appSupportDirectory()
{
    return (platform::dataHomeDirectory() / "Calmora").string();
}

std::string BtConfig::getPath(std::string_view name, bool createParent)
{
    std::string path = appSupportDirectory();
    path += '/';
    path += name;
    if (createParent) {
        const fs::path parent = fs::path(path).parent_path();
        std::error_code error;
        // Whatever already exists there is left alone, even if it is not a folder.
        if (!fs::exists(fs::symlink_status(parent, error)) && !createFolder(parent, error))
            HelperLog::log(error.message());
    }
    return path;
}

bool BtConfig::createFolder(const fs::path& folder, std::error_code& error)
{
    error.clear();
    const fs::path base = appSupportDirectory();
    if (!fs::exists(base, error)) {
        if (error)
            return false;
        // The base folder's own parents are ordinary folders of the user's data area.
        if (base.has_parent_path() && !fs::exists(base.parent_path())) {
            fs::create_directories(base.parent_path(), error);
            if (error)
                return false;
        }
        if (::mkdir(base.c_str(), 0700) == 0) {
            // An unusual umask must not leave the owner without access to their own data.
            ::chmod(base.c_str(), 0700);
        } else if (errno != EEXIST) {
            error = {errno, std::generic_category()};
            return false;
        }
    }
    fs::create_directories(folder, error);
    return !error;
}

} // namespace calmora
