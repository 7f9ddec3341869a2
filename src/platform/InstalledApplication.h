#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace calmora::platform {

// One application the desktop offers to start, as its desktop entry describes it.
struct InstalledApplication {
    // The entry's unlocalised Name.
    std::string name;
    // The program its Exec runs, found through PATH with every symlink resolved, so it compares
    // equal to what /proc/PID/exe shows for a running instance.
    std::filesystem::path executable;
    // The entry's Categories, in the order the entry lists them.
    std::vector<std::string> categories;
    // The desktop entry file the application was read from: what tells applications apart, since
    // several entries may run one program (every sandboxed application starts through its launcher).
    std::filesystem::path entryFile;
    // The sandbox application id of an entry that starts a flatpak application ("X-Flatpak", else the
    // id its "flatpak run" line names); empty for any other entry.
    std::string flatpakId;
};

} // namespace calmora::platform
