#include "records/BtConfig.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace calmora {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempHome;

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
    EXPECT_FALSE(fs::exists(home.baseFolder()));

    EXPECT_EQ(BtConfig::getPath("html/blocked.html", true), base + "/html/blocked.html");
    EXPECT_TRUE(fs::is_directory(home.baseFolder() / "html"));
    EXPECT_FALSE(fs::exists(home.baseFolder() / "html/blocked.html"));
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
    test::writeFile(home.baseFolder() / "users", "a file");
    testing::internal::CaptureStdout();
    EXPECT_EQ(BtConfig::getPath("users/someone/user.json", true),
              home.baseFolder().string() + "/users/someone/user.json");
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}

} // namespace
} // namespace calmora
