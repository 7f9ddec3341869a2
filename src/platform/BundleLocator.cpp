/*
 * Finds the bundle around the running program by reading its executable's path, then checking the
 * names of the three folders above it. That check works on the path's text alone and looks up
 * nothing on disk.
 */
#include "platform/BundleLocator.h"

#include <system_error>

namespace calmora::platform {

namespace fs = std::filesystem;

std::optional<fs::path> currentExecutablePath()
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return path;
}

// /opt/A.app/Contents/MacOS/A gives /opt/A.app; an executable one folder deeper, in MacOS/bin,
// gives nothing.
std::optional<fs::path> bundlePathForExecutable(const fs::path& executable)
{
    const fs::path macosFolder = executable.parent_path();
    if (macosFolder.filename() != "MacOS")
        return std::nullopt;
    const fs::path contents = macosFolder.parent_path();
    if (contents.filename() != "Contents")
        return std::nullopt;
    const fs::path bundle = contents.parent_path();
    if (bundle.extension() != ".app")
        return std::nullopt;
    return bundle;
}

std::optional<fs::path> currentBundlePath()
{
    const auto executable = currentExecutablePath();
    if (!executable)
        return std::nullopt;
    return bundlePathForExecutable(*executable);
}

} // namespace calmora::platform
