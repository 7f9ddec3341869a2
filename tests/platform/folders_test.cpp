/*
 * Checks how the home and XDG folders are derived from the environment, and the form of new UUID
 * texts. The folder tests set variables through scoped objects and expect different answers within
 * one process, so a lookup that kept its first result would fail here.
 */
#include "platform/Folders.h"
#include "platform/Uuid.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <regex>
#include <set>

namespace calmora::platform {
namespace {

using calmora::test::ScopedEnv;

TEST(Folders, XdgFoldersFollowTheEnvironment)
{
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv data("XDG_DATA_HOME", "/data");
    ScopedEnv config("XDG_CONFIG_HOME", "/conf");
    ScopedEnv cache("XDG_CACHE_HOME", "/cache");
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1");
    EXPECT_EQ(homeDirectory(), "/home/someone");
    EXPECT_EQ(dataHomeDirectory(), "/data");
    EXPECT_EQ(configHomeDirectory(), "/conf");
    EXPECT_EQ(cacheHomeDirectory(), "/cache");
    EXPECT_EQ(runtimeDirectory(), std::filesystem::path("/run/user/1"));
}

TEST(Folders, UnsetEmptyOrRelativeValuesFallBack)
{
    ScopedEnv home("HOME", "/home/someone");
    // Empty, relative and unset are the three kinds of unusable value; each gives way to the
    // default under HOME.
    ScopedEnv data("XDG_DATA_HOME", "");
    ScopedEnv config("XDG_CONFIG_HOME", "relative/conf");
    ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(dataHomeDirectory(), "/home/someone/.local/share");
    EXPECT_EQ(configHomeDirectory(), "/home/someone/.config");
    EXPECT_EQ(cacheHomeDirectory(), "/home/someone/.cache");
    // Unlike the others, the runtime folder has no default, so callers must handle its absence.
    EXPECT_FALSE(runtimeDirectory());
}

TEST(Folders, HomeFallsBackToThePasswdEntry)
{
    ScopedEnv home("HOME", std::nullopt);
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(homeDirectory(), entry->pw_dir);
}

TEST(Uuid, UpperCaseVersionFourTextThatDoesNotRepeat)
{
    // The fixed 4 is the version digit, and 8 to B are the digits whose top two bits are 10, the
    // standard variant.
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string text = newUuidText();
        EXPECT_TRUE(std::regex_match(text, shape)) << text;
        seen.insert(text);
    }
    // The set drops duplicates, so a single repeat would leave fewer than 100.
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
} // namespace calmora::platform
