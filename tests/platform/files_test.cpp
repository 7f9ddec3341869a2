#include "platform/Files.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace calmora::platform {
namespace {

namespace fs = std::filesystem;
using calmora::test::TempDir;

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

std::size_t entriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(Files, AtomicWriteCreatesAndReplacesWithoutLeavingTemporaries)
{
    TempDir dir;
    const fs::path file = dir.path() / "config.json";
    std::error_code error;

    ASSERT_TRUE(writeFileAtomically(file, "first", error)) << error.message();
    EXPECT_EQ(readFile(file, error), "first");
    ASSERT_TRUE(writeFileAtomically(file, std::string("sec\0ond", 7), error));
    EXPECT_EQ(readFile(file, error), std::string("sec\0ond", 7));
    ASSERT_TRUE(writeFileAtomically(file, "", error));
    EXPECT_EQ(readFile(file, error), "");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(Files, AtomicWriteSetsOrKeepsTheMode)
{
    TempDir dir;
    const fs::path file = dir.path() / "token";
    std::error_code error;

    ASSERT_TRUE(writeFileAtomically(file, "secret", error, fs::perms::owner_read | fs::perms::owner_write));
    EXPECT_EQ(modeOf(file), 0600u);
    // A later write without a mode keeps the one the file has.
    ASSERT_TRUE(writeFileAtomically(file, "secret 2", error));
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(Files, FailuresLeaveTheOldFileAndReportTheError)
{
    TempDir dir;
    std::error_code error;
    EXPECT_FALSE(writeFileAtomically(dir.path() / "missing" / "file", "x", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);

    // The target is a folder: the rename fails and the temporary file is removed again.
    fs::create_directory(dir.path() / "taken");
    EXPECT_FALSE(writeFileAtomically(dir.path() / "taken", "x", error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken"));
    EXPECT_EQ(entriesIn(dir.path()), 1u);

    EXPECT_FALSE(readFile(dir.path() / "nothing", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(readFile(dir.path(), error));
    EXPECT_TRUE(error);
}

} // namespace
} // namespace calmora::platform
