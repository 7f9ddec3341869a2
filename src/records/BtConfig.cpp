#include "records/BtConfig.h"

#include "platform/Folders.h"
#include "platform/OwnerOnlyTree.h"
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

namespace {

// Makes one folder owner-only when it is missing; an existing one is left as it is.
bool makePrivateFolder(const fs::path& folder, std::error_code& error)
{
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // An unusual umask must not leave the owner without access to their own data.
        ::chmod(folder.c_str(), 0700);
        return true;
    }
    if (errno == EEXIST)
        return true;
    error = {errno, std::generic_category()};
    return false;
}

} // namespace

bool BtConfig::createFolder(const fs::path& folder, std::error_code& error)
{
    error.clear();
    const fs::path base = appSupportDirectory();
    const fs::path inside = folder.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") {
        fs::create_directories(folder, error);
        return !error;
    }
    // The base folder's own parents are ordinary folders of the user's data area.
    if (base.has_parent_path() && !fs::exists(base.parent_path(), error)) {
        fs::create_directories(base.parent_path(), error);
        if (error)
            return false;
    }
    fs::path made = base;
    if (!makePrivateFolder(made, error))
        return false;
    for (const auto& part : inside) {
        if (part == ".")
            continue;
        made /= part;
        if (!makePrivateFolder(made, error))
            return false;
    }
    return true;
}

void BtConfig::secureBaseFolder()
{
    for (const auto& problem : platform::makeTreeOwnerOnly(appSupportDirectory()))
        HelperLog::log("Base folder: " + problem);
}

} // namespace calmora
