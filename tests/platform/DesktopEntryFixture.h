#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace calmora::test {

// The desktop entry folders beside the tests ("user" shadows "system") and a PATH folder holding the
// programs their Exec lines name: editor, browser-launcher, chat-app, "game runner", real-player and
// player-link, a symlink to real-player.
class DesktopEntryFixture {
public:
    DesktopEntryFixture()
    {
        std::filesystem::create_directories(binFolder());
        for (const char* program : {"editor", "browser-launcher", "chat-app", "game runner", "real-player"}) {
            const auto path = binFolder() / program;
            writeFile(path, "#!/bin/sh\n");
            ::chmod(path.c_str(), 0755);
        }
        std::filesystem::create_symlink(binFolder() / "real-player", binFolder() / "player-link");
    }

    static std::filesystem::path entriesFolder()
    {
        return std::filesystem::path(CALMORA_TEST_SOURCE_DIR).parent_path() / "platform/desktopEntries";
    }
    static std::filesystem::path userApplications() { return entriesFolder() / "user/applications"; }
    static std::filesystem::path systemApplications() { return entriesFolder() / "system/applications"; }

    std::filesystem::path binFolder() const { return m_dir.path() / "bin"; }
    // The program as /proc/PID/exe would show it: symlinks resolved.
    std::filesystem::path program(const std::string& name) const
    {
        return std::filesystem::canonical(binFolder() / name);
    }

private:
    TempDir m_dir;
};

} // namespace calmora::test
