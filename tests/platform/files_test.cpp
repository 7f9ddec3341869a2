#include "platform/Files.h"

#include "support/BytesRead.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>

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

// What may sit where a stored file is expected: only a regular file of our own, within the limit, is
// read; nothing else blocks the reader, grows it or is followed.
TEST(Files, StoredFilesAreReadOnlyWhenTheyAreRegularOwnAndSmall)
{
    TempDir dir;
    const fs::path plain = dir.path() / "config.json";
    std::error_code error;
    ASSERT_TRUE(writeFileAtomically(plain, "{}", error));
    fs::create_symlink(plain, dir.path() / "link");
    fs::create_symlink("/dev/zero", dir.path() / "zeroes");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder");
    {
        std::ofstream(dir.path() / "huge").close();
        fs::resize_file(dir.path() / "huge", kStoredFileLimit + 1); // sparse: no disk used
    }
    ASSERT_TRUE(writeFileAtomically(dir.path() / "foreign", "{}", error));
    // Tests run as root here and in CI; as anyone else a file cannot be given away.
    const bool canGiveAway = ::geteuid() == 0;
    if (canGiveAway) {
        ASSERT_EQ(::chown((dir.path() / "foreign").c_str(), 12345, 12345), 0);
    }

    struct Case {
        std::string name;
        std::error_code expected;
    };
    const std::vector<Case> cases{
        {"link", std::make_error_code(std::errc::too_many_symbolic_link_levels)},
        {"zeroes", std::make_error_code(std::errc::too_many_symbolic_link_levels)},
        {"fifo", StoredFileError::notRegular},
        {"folder", StoredFileError::notRegular},
        {"huge", StoredFileError::tooLarge},
        {"missing", std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused before anything is read (a reader that blocked would not get this far).
        const auto readBefore = calmora::test::bytesRead(calmora::test::ReadBy::thisThread);
        EXPECT_FALSE(readStoredFile(dir.path() / c.name, error));
        EXPECT_EQ(error, c.expected) << error.message();
        EXPECT_LT(calmora::test::bytesRead(calmora::test::ReadBy::thisThread) - readBefore, 4096u);
    }
    EXPECT_FALSE(readStoredFile("/dev/zero", error));
    EXPECT_EQ(error, StoredFileError::notRegular);
    if (canGiveAway) {
        EXPECT_FALSE(readStoredFile(dir.path() / "foreign", error));
        EXPECT_EQ(error, StoredFileError::foreignOwner);
        EXPECT_EQ(error.message(), "belongs to another user");
    }
    EXPECT_EQ(readStoredFile(plain, error), "{}");
    EXPECT_FALSE(error);
    EXPECT_EQ(readStoredFile(plain, error, 1), std::nullopt);
    EXPECT_EQ(error, StoredFileError::tooLarge);
}

} // namespace
} // namespace calmora::platform
