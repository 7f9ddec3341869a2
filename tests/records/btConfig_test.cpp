/*
 * Checks where the application's data folder lies, how paths below it are formed and how its
 * permissions are tightened. getPath joins text to the base folder and creates the parent only on
 * request, returning the path even if that fails. secureBaseFolder walks an existing tree and
 * removes access for group and others. The tests work in a temporary home, so the user's own data
 * folder is not touched.
 */
#include "records/BtConfig.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace calmora {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempHome;

// Drops the file type and keeps the permission bits. info starts zeroed, so a path that cannot be
// examined yields 0, which matches none of the modes expected in these tests.
mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(BtConfig, BaseFolderIsCalmoraInTheDataHome)
{
    TempHome home;
    EXPECT_EQ(BtConfig::appSupportDirectory(), home.baseFolder().string());
    {
        // Without XDG_DATA_HOME the folder falls back to .local/share in the home directory. The
        // inner block limits the change to this one check.
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(BtConfig::appSupportDirectory(), (home.home() / ".local/share/Calmora").string());
    }
    EXPECT_FALSE(fs::exists(home.baseFolder())); // computing it creates nothing
}

TEST(BtConfig, GetPathCreatesTheParentOnlyWhenAsked)
{
    TempHome home;
    const std::string base = home.baseFolder().string();

    EXPECT_EQ(BtConfig::getPath("html/blocked.html", false), base + "/html/blocked.html");
    // This has to be checked before the call with true, which creates the folder.
    EXPECT_FALSE(fs::exists(home.baseFolder()));

    EXPECT_EQ(BtConfig::getPath("html/blocked.html", true), base + "/html/blocked.html");
    EXPECT_TRUE(fs::is_directory(home.baseFolder() / "html"));
    EXPECT_FALSE(fs::exists(home.baseFolder() / "html/blocked.html"));
    // The base folder is created on the way to html, and it too must be closed to others.
    EXPECT_EQ(modeOf(home.baseFolder()), 0700u);

    fs::permissions(home.baseFolder() / "html", fs::perms::owner_all);
    EXPECT_EQ(BtConfig::getPath("html/background.png", true), base + "/html/background.png");
    EXPECT_EQ(modeOf(home.baseFolder() / "html"), 0700u); // existing folder left as it is

    // The joined text is not normalised.
    EXPECT_EQ(BtConfig::getPath("a//b/../c", false), base + "/a//b/../c");
}

TEST(BtConfig, SomethingElseAtTheParentIsLeftAlone)
{
    TempHome home;
    fs::create_directories(home.baseFolder());
    // A file sits exactly where the parent folder should be. It is neither replaced nor logged,
    // and the caller still gets the path.
    test::writeFile(home.baseFolder() / "html", "a file");
    testing::internal::CaptureStdout();
    EXPECT_EQ(BtConfig::getPath("html/blocked.html", true),
              home.baseFolder().string() + "/html/blocked.html");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::is_regular_file(home.baseFolder() / "html"));
}

TEST(BtConfig, ParentThatCannotBeCreatedIsLoggedAndThePathReturned)
{
    TempHome home;
    fs::create_directories(home.baseFolder());
    // Here the file stands one level higher, so users/someone cannot be created below it. Unlike a
    // file at the parent itself, this is logged.
    test::writeFile(home.baseFolder() / "users", "a file");
    testing::internal::CaptureStdout();
    EXPECT_EQ(BtConfig::getPath("users/someone/user.json", true),
              home.baseFolder().string() + "/users/someone/user.json");
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}

// A base folder made open to others (by `mkdir -p`, or by hand) is closed at start, down to every file;
// links are not followed out of it, and what belongs to another account is left alone and named.
TEST(BtConfig, SecuringTheBaseFolderMakesEverythingInItOwnerOnly)
{
    TempHome home;
    const fs::path base = home.baseFolder();
    // The tree is built first and loosened afterwards with chmod, because the umask would trim
    // modes given at creation.
    fs::create_directories(base / "users/ada");
    fs::create_directories(base / "log");
    test::writeFile(base / "users/ada/user.json", "{}");
    test::writeFile(base / "CalmoraHelper", "#!/bin/sh\n");
    test::writeFile(home.home() / "outside.txt", "mine");
    // chmod follows links, so a walk that did not skip this one would change the file outside the
    // base folder.
    fs::create_symlink(home.home() / "outside.txt", base / "log/helper.log");
    ::chmod(base.c_str(), 0755);
    ::chmod((base / "users").c_str(), 0777);
    ::chmod((base / "users/ada").c_str(), 0755);
    ::chmod((base / "log").c_str(), 0777);
    ::chmod((base / "users/ada/user.json").c_str(), 0644);
    ::chmod((base / "CalmoraHelper").c_str(), 0755);
    ::chmod((home.home() / "outside.txt").c_str(), 0644);
    const bool canGiveAway = ::geteuid() == 0; // tests run as root here and in CI
    if (canGiveAway) {
        fs::create_directories(base / "planted/inner");
        ::chmod((base / "planted").c_str(), 0777);
        ::chmod((base / "planted/inner").c_str(), 0777);
        // Only planted changes owner; inner still belongs to the running account. Its unchanged
        // mode therefore shows that the walk stopped at planted, not that inner was skipped for
        // its own owner.
        ASSERT_EQ(::chown((base / "planted").c_str(), 12345, 12345), 0);
    }

    testing::internal::CaptureStdout();
    BtConfig::secureBaseFolder();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(modeOf(base), 0700u);
    EXPECT_EQ(modeOf(base / "users"), 0700u);
    EXPECT_EQ(modeOf(base / "users/ada"), 0700u);
    EXPECT_EQ(modeOf(base / "log"), 0700u);
    EXPECT_EQ(modeOf(base / "users/ada/user.json"), 0600u);
    // The owner's bits are kept, so the script stays executable: 0755 becomes 0700, while the
    // plain file goes from 0644 to 0600.
    EXPECT_EQ(modeOf(base / "CalmoraHelper"), 0700u);
    EXPECT_EQ(modeOf(home.home() / "outside.txt"), 0644u); // reached only through a link
    if (canGiveAway) {
        EXPECT_EQ(modeOf(base / "planted/inner"), 0777u); // not entered
        EXPECT_NE(printed.find("Base folder: " + (base / "planted").string() + " belongs to another user"),
                  std::string::npos)
            << printed;
    } else {
        EXPECT_EQ(printed, "");
    }

    // Folders made below it later are owner-only from the start.
    EXPECT_EQ(BtConfig::getPath("html/blocked.html", true), base.string() + "/html/blocked.html");
    EXPECT_EQ(modeOf(base / "html"), 0700u);
}

} // namespace
} // namespace calmora
