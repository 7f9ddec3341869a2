#include "platform/CommandRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace calmora;
using namespace calmora::test;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// cmake --install into a fresh prefix: the bundle, the menu entry with its schemes, the icon, and the
// schemes registered for this user (the test's own configuration folder).
TEST(InstallTest, PutsTheBundleTheMenuEntryAndTheSchemeHandlersInPlace)
{
    TempDir prefix;
    const auto result =
        platform::runCommand({"cmake", "--install", CALMORA_BINARY_DIR, "--prefix", prefix.str()}, 120s);
    ASSERT_EQ(result.exitStatus, 0) << result.error;

    const fs::path executable = prefix.path() / "lib/calmora/Calmora.app/Contents/MacOS/Calmora";
    EXPECT_TRUE(fs::exists(executable));
    EXPECT_NE(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::exists(prefix.path() / "lib/calmora/Calmora.app/Contents/Info.plist"));
    EXPECT_TRUE(fs::exists(prefix.path() / "lib/calmora/Calmora.app/Contents/Resources/blocked.html"));
    EXPECT_TRUE(fs::exists(prefix.path() / "share/icons/hicolor/scalable/apps/calmora.svg"));

    const fs::path entry = prefix.path() / "share/applications/calmora.desktop";
    const auto text = readFile(entry);
    EXPECT_NE(text.find("Exec=\"" + executable.string() + "\" %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/calmora;x-scheme-handler/brisktide;\n"),
              std::string::npos);
    EXPECT_NE(text.find("Icon=calmora\n"), std::string::npos);
    EXPECT_NE(text.find("Categories="), std::string::npos);
    EXPECT_EQ(platform::runCommand({"desktop-file-validate", entry.string()}, 60s).exitStatus, 0);

    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(configHome);
    const auto handlers = readFile(fs::path(configHome) / "mimeapps.list");
    EXPECT_NE(handlers.find("x-scheme-handler/calmora=calmora.desktop"), std::string::npos) << handlers;
    EXPECT_NE(handlers.find("x-scheme-handler/brisktide=calmora.desktop"), std::string::npos) << handlers;
}

} // namespace
