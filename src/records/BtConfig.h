#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace calmora {

// Where every file of the system lives: one base folder in the user's data area
// ($XDG_DATA_HOME, else ~/.local/share, followed by "/Calmora"). Never instantiated.
class BtConfig {
public:
    BtConfig() = delete;

    // The base folder, without a trailing slash. Computing it creates nothing on disk. It is derived
    // from the environment on each call, which does not change while the programs run (tests point
    // it elsewhere through XDG_DATA_HOME).
    static std::string appSupportDirectory();

    // The base folder, "/" and `name` (which may hold further components, as in "html/blocked.html"),
    // joined without normalisation. With `createParent` the folder that will hold the result is made
    // first when nothing exists there (a failure is logged; the path is returned all the same).
    static std::string getPath(std::string_view name, bool createParent);

    // Creates `folder` with any missing intermediate folders. The base folder and every folder made
    // below it are created owner-only (0700), since they hold tokens and the user's history. Every
    // code path that may be first to create something below the base folder goes through here.
    static bool createFolder(const std::filesystem::path& folder, std::error_code& error);

    // The mode of every file the programs write below the base folder.
    static constexpr std::filesystem::perms kPrivateFileMode =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

    // Makes the base folder and everything in it owner-only, whoever made it and however (an
    // existing folder made by `mkdir -p` is open to others); each program does this once at start.
    // What cannot be put right is logged.
    static void secureBaseFolder();
};

} // namespace calmora
