#include "platform/CommandRunner.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// Xlib last: its macros would break what comes after.
#include "support/XDesktop.h"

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

    // Installed programs carry no symbol table (readelf lists no ".symtab" section).
    for (const auto& program :
         {executable, prefix.path() /
                          "lib/calmora/Calmora.app/Contents/Library/LaunchServices/CalmoraHelper.app/"
                          "Contents/MacOS/CalmoraHelper"}) {
        const auto sections = platform::runCommand({"readelf", "-S", "-W", program.string()}, 60s,
                                                   platform::CommandOutput::capture);
        ASSERT_EQ(sections.exitStatus, 0) << program;
        EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << program << " is not stripped";
    }

    const fs::path entry = prefix.path() / "share/applications/calmora.desktop";
    const auto text = readFile(entry);
    // The path unquoted: simple launchers take the first word as it stands.
    EXPECT_NE(text.find("Exec=" + executable.string() + " %u\n"), std::string::npos) << text;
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

    // A link opened with xdg-open outside any desktop environment (a bare window manager) reaches the
    // program named by the entry. The installed program is swapped for one that notes what it got.
    const auto received = prefix.path() / "received";
    writeFile(executable, "#!/bin/sh\necho \"$@\" > '" + received.string() + "'\n");
    fs::permissions(executable, fs::perms::owner_all);
    {
        // A display of the test's own and a session bus that does not answer: xdg-open looks at both to
        // tell which desktop it runs in, and must reach neither another run's nor the machine's.
        XServer display;
        ASSERT_TRUE(display.ready()) << "Xvfb did not start";
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (prefix.path() / "no-bus").string());
        ScopedEnv dataDirs("XDG_DATA_DIRS", (prefix.path() / "share").string() + ":/usr/share");
        ScopedEnv noDesktop("XDG_CURRENT_DESKTOP", std::nullopt);
        ScopedEnv noSession("DESKTOP_SESSION", std::nullopt);
        ScopedEnv noBrowser("BROWSER", std::nullopt);
        const auto opened =
            platform::runCommand({"xdg-open", "calmora://login/wechat/success?userId=x"}, 60s);
        EXPECT_EQ(opened.exitStatus, 0) << opened.error;
    }
    EXPECT_TRUE(eventually([&] { return readFile(received) == "calmora://login/wechat/success?userId=x\n"; }))
        << readFile(received);
}

} // namespace
