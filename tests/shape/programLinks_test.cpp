// The desktop's libraries are linked where windows are hidden and notices posted, and nowhere else: the
// helper program links Xlib and GIO; the desktop program and the link's command-line client link
// neither, by their declared dependencies (what the build wrote to BUILD/link-closure) and in the built
// programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

const std::string kBinary = CALMORA_BINARY_DIR;
const std::string kBundle = CALMORA_BUNDLE_DIR;

// Every library the program links, directly or through others, as the build declared them.
std::set<std::string> declaredLibraries(const std::string& program)
{
    std::ifstream file(kBinary + "/link-closure/" + program + ".txt");
    std::set<std::string> libraries;
    for (std::string line; std::getline(file, line);)
        libraries.insert(line);
    return libraries;
}

// The shared libraries the built program names itself (its NEEDED entries), as readelf prints them.
std::string neededLibraries(const std::string& path)
{
    const std::string command = "readelf -d '" + path + "' 2>&1";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char buffer[4096];
    while (pipe) {
        const auto count = std::fread(buffer, 1, sizeof(buffer), pipe.get());
        if (count == 0)
            break;
        output.append(buffer, count);
    }
    std::string needed;
    for (auto at = output.find("(NEEDED)"); at != std::string::npos; at = output.find("(NEEDED)", at + 1))
        needed += output.substr(at, output.find('\n', at) - at) + "\n";
    return needed;
}

TEST(ProgramLinks, OnlyTheHelperLinksXlibAndGio)
{
    const auto helper = declaredLibraries("CalmoraHelper");
    ASSERT_FALSE(helper.empty()) << "no link closure in " << kBinary;
    EXPECT_TRUE(helper.contains("X11::X11"));
    EXPECT_TRUE(helper.contains("PkgConfig::GIO"));

    const std::pair<std::string, std::string> programs[] = {
        {"Calmora", kBundle + "/Contents/MacOS/Calmora"},
        {"calmora-helperctl", kBinary + "/tools/helperctl/calmora-helperctl"},
    };
    for (const auto& [program, path] : programs) {
        SCOPED_TRACE(program);
        const auto declared = declaredLibraries(program);
        ASSERT_FALSE(declared.empty());
        EXPECT_FALSE(declared.contains("calmora_platform_desktop"));
        EXPECT_FALSE(declared.contains("X11::X11"));
        EXPECT_FALSE(declared.contains("PkgConfig::GIO"));
        const auto needed = neededLibraries(path);
        ASSERT_NE(needed, "") << "not built: " << path;
        EXPECT_EQ(needed.find("[libX11.so"), std::string::npos) << needed;
        EXPECT_EQ(needed.find("[libgio-2.0.so"), std::string::npos) << needed;
    }
}

} // namespace
