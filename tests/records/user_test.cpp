/*
 * Checks how a user's sign-in state is kept on disk and in memory. The file currentUser in the
 * base folder holds an id; that id with certain characters dropped names a folder under users, and
 * the user.json in it holds the id, token and profile. The tests write these files by hand or
 * through saveUser, then read them back through User::current or loadUser. The current user is
 * process-wide state, so the fixture clears it around each test, while the files sit below a base
 * folder owned by the fixture.
 */
#include "records/User.h"

#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace calmora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::readFile;
using test::writeFile;
using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class UserTest : public testing::Test {
protected:
    // The current user outlives a fixture object, so one left by an earlier test would be returned
    // here instead of one built from this test's files.
    void SetUp() override { User::setCurrent(nullptr); }
    void TearDown() override { User::setCurrent(nullptr); }

    fs::path users() const { return home.baseFolder() / "users"; }
    // Takes the folder name, not the id: for "auth0|k1" pass "auth0k1". Creates the folder first,
    // so a test can start from a stored user without saveUser.
    void writeUserJson(const std::string& folderName, const std::string& text) const
    {
        fs::create_directories(users() / folderName);
        writeFile(users() / folderName / "user.json", text);
    }

    test::TempHome home;
};

// Keeps the permission bits alone, so a folder and a file compare directly with 0700 or 0600. A
// failed stat is reported but does not stop the test; the zeroed struct then yields 0.
mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST_F(UserTest, FolderDropsTheNineCharactersAndKeepsTheRest)
{
    // The local name hides the member function, hence the explicit this.
    const std::string users = this->users().string();
    EXPECT_EQ(User::userFolderFor("auth0|5f1e"), users + "/auth0" + "5f1e");
    EXPECT_EQ(User::userFolderFor("a\\b/c:d*e?f\"g<h>i|j"), users + "/abcdefghij");
    EXPECT_EQ(User::userFolderFor("Ann Lee.x"), users + "/Ann Lee.x");
    EXPECT_EQ(User::userFolderFor("..."), users + "/...");
    EXPECT_EQ(User::userFolderFor("微信-42"), users + "/微信-42");
    // As long as a folder name can be once the nine are gone.
    EXPECT_EQ(User::userFolderFor("auth0|" + std::string(250, 'x')),
              users + "/auth0" + std::string(250, 'x'));
}

TEST_F(UserTest, IdsThatNameNoFolderAreRefused)
{
    // One character more than the 255 that the longest accepted name above comes to ("auth0" and
    // 250 x). It needs a name of its own because the list below holds plain pointers, which must
    // stay valid through the loop.
    const std::string overlong(256, 'x');
    for (const std::string id : {"", "|", "/:*", ".", "..", "/..", "a\tb", "a\x7f", "a\nb", overlong.c_str()})
        EXPECT_FALSE(User::userFolderFor(id).has_value()) << id;

    // Named in "currentUser", such an id leaves nobody signed in and says why; nothing is created.
    writeFile(home.baseFolder() / "currentUser", "/..");
    // Capture has to start before current(), since the reason is printed while the user is being
    // built.
    CaptureStdout();
    const auto user = User::current();
    const std::string printed = GetCapturedStdout();
    EXPECT_EQ(user->userId(), "");
    EXPECT_THAT(printed, HasSubstr("names no folder"));
    EXPECT_FALSE(fs::exists(users()));
}

TEST_F(UserTest, CurrentReadsTheTrimmedIdAndItsUserJson)
{
    writeFile(home.baseFolder() / "currentUser", "auth0|k1\n");
    // The folder lacks the bar that the id inside the file keeps. The unknown key "extra" must not
    // stop the decoding.
    writeUserJson("auth0k1", R"({"userId": "auth0|k1", "token": {"accessToken": "A", "refreshToken": "R"},
        "userInfo": {"sub": "auth0|k1", "email": "a@b.c", "firstName": "Ann", "lastName": "Lee"}, "extra": 1})");

    const auto user = User::current();
    EXPECT_EQ(user->userId(), "auth0|k1");
    ASSERT_TRUE(user->token());
    EXPECT_EQ(*user->token(), Auth0Token("A", "R", std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(user->displayName(), "Ann Lee");
    EXPECT_EQ(User::current(), user); // built once
}

TEST_F(UserTest, CurrentWithoutUserJsonIsNobodyButKeepsTheFolder)
{
    // Blanks and the line ending are trimmed from both ends, leaving "wx-77" as the folder looked
    // for.
    writeFile(home.baseFolder() / "currentUser", "  wx-77 \r\n");
    const auto user = User::current();
    EXPECT_EQ(user->userId(), "");
    EXPECT_TRUE(fs::is_directory(users() / "wx-77"));
    EXPECT_EQ(modeOf(users() / "wx-77"), 0700u);

    // Without this, current() would return the user built above and the missing file would go
    // untested.
    User::setCurrent(nullptr);
    fs::remove(home.baseFolder() / "currentUser");
    EXPECT_EQ(User::current()->userId(), "");
}

TEST_F(UserTest, LoadTakesTheProfileSubjectForAMissingId)
{
    // There is no userId at the top level, so the id has to come from userInfo.sub. The absent
    // token stays unset and is not an error.
    writeUserJson("auth0k9", R"({"userInfo": {"sub": "auth0|k9", "email": "e"}})");
    User user;
    user.loadUser("auth0|k9");
    EXPECT_EQ(user.userId(), "auth0|k9");
    EXPECT_FALSE(user.token());
}

TEST_F(UserTest, UserJsonThatDoesNotDecodeEmptiesTheUser)
{
    // In order: no JSON at all, an array instead of an object, an id of the wrong type, a token
    // without accessToken, a profile without email, and an id that names no folder although the
    // rest is well formed.
    const char* broken[] = {
        "not json",
        R"(["userId"])",
        R"({"userId": 5})",
        R"({"userId": "u", "token": {"refreshToken": "R"}})",
        R"({"userId": "u", "userInfo": {"sub": "u"}})",
        R"({"userId": "..", "token": {"accessToken": "A"}})",
    };
    for (const char* text : broken) {
        writeUserJson("u", text);
        // Starts with an id and a token, so that finding them gone proves a failed load clears old
        // values and does not merely leave the user as it was.
        User user("someone");
        user.setToken(std::make_shared<Auth0Token>("stale"));
        CaptureStdout();
        user.loadUser("u");
        const std::string printed = GetCapturedStdout();
        EXPECT_EQ(user.userId(), "") << text;
        EXPECT_FALSE(user.token()) << text;
        EXPECT_FALSE(user.userInfo()) << text;
        EXPECT_FALSE(printed.empty()) << text;
    }
    writeUserJson("u", "not json");
    CaptureStdout();
    User user("u");
    user.loadUser("u");
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("Failed to decode json to User: "));
}

TEST_F(UserTest, SaveWritesAPrivateFileThatLoadsBack)
{
    User user("auth0|k1");
    user.setToken(
        std::make_shared<Auth0Token>("secret-access", "secret-refresh", std::nullopt, 60, "Bearer"));
    Auth0UserInfo info("auth0|k1");
    info.email = "a@b.c";
    info.picture = "iVBORw0KGgo=";
    // Set to true here so the checks below can show that the flag stays in memory: it is missing
    // from the file and false after loading.
    info.pictureUpdated = true;
    user.setUserInfo(info);

    CaptureStdout();
    user.saveUser();
    const std::string printed = GetCapturedStdout();
    // Both token values begin with "secret", so this one search covers the two of them.
    EXPECT_EQ(printed.find("secret"), std::string::npos);

    const fs::path file = users() / "auth0k1" / "user.json";
    // Tokens are stored in plain JSON, so the file and its folder are open to their owner alone.
    // No folder was made beforehand; saveUser creates it.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    const json stored = json::parse(readFile(file));
    EXPECT_EQ(stored["userId"], "auth0|k1");
    EXPECT_EQ(stored["token"]["refreshToken"], "secret-refresh");
    EXPECT_FALSE(stored["userInfo"].contains("pictureUpdated"));

    User loaded;
    loaded.loadUser("auth0|k1");
    // The two users differ in pictureUpdated, yet their encoded forms match, because encode leaves
    // that flag out.
    EXPECT_EQ(loaded.encode(), user.encode());
    EXPECT_FALSE(loaded.userInfo()->pictureUpdated);
}

TEST_F(UserTest, SaveWithoutAUserWritesNothing)
{
    User nobody;
    CaptureStdout();
    nobody.saveUser();
    EXPECT_EQ(GetCapturedStdout(), "Failed to write because no user exists\n");
    EXPECT_FALSE(fs::exists(users()));
}

TEST_F(UserTest, LogoutDeletesCurrentUserButKeepsUserJson)
{
    // As a sign-in does it: empty the user, fill it in, save, remember.
    const auto user = User::current();
    user->logout();
    user->setUserId("auth0|k1");
    user->setToken(std::make_shared<Auth0Token>("A"));
    user->createUserFolder();
    user->saveUser();
    User::writeCurrentUserId("auth0|k1");
    // The file keeps the id as given, bar included, and not the stripped folder name; the folder
    // is derived again on reading.
    EXPECT_EQ(readFile(home.baseFolder() / "currentUser"), "auth0|k1");
    EXPECT_EQ(User::readCurrentUserId(), "auth0|k1");

    user->logout();

    // Logout empties this same object instead of replacing it, so code already holding the pointer
    // sees the sign-out too.
    EXPECT_EQ(user->userId(), "");
    EXPECT_FALSE(user->token());
    EXPECT_FALSE(fs::exists(home.baseFolder() / "currentUser"));
    EXPECT_TRUE(fs::exists(users() / "auth0k1" / "user.json"));
    user->logout(); // no file left to delete: nothing happens
}

TEST_F(UserTest, UpdateUserInfoMergesNamesAndKeepsAChosenPicture)
{
    User user("auth0|k1");
    Auth0UserInfo fetched("auth0|k1");
    fetched.email = "new@b.c";
    fetched.firstName = "Ann";
    fetched.pictureUrl = "https://service/default.png";
    user.updateUserInfo(fetched);
    EXPECT_EQ(user.userInfo(), fetched); // taken whole without a stored profile

    user.modifyUserInfo([](Auth0UserInfo& info) {
        info.pictureUrl = "https://web/avatar.png";
        info.picture = "cached";
        info.pictureUpdated = true;
    });
    // Has no first name and a different picture address, which separates the fields taken from the
    // fetched profile (email, names) from those kept from the stored one (pictureUrl, picture,
    // pictureUpdated).
    Auth0UserInfo second("auth0|k1");
    second.email = "newer@b.c";
    second.nickName = "ann";
    second.pictureUrl = "https://service/other.png";
    user.updateUserInfo(second);

    const auto merged = *user.userInfo();
    EXPECT_EQ(merged.email, "newer@b.c");
    EXPECT_FALSE(merged.firstName); // an absent name clears the stored one
    EXPECT_EQ(merged.nickName, "ann");
    EXPECT_EQ(merged.pictureUrl, "https://web/avatar.png");
    EXPECT_EQ(merged.picture, "cached");
    EXPECT_TRUE(merged.pictureUpdated);

    User empty;
    // Without a profile there is nothing to edit: the result is false and the function is not
    // called, or ADD_FAILURE would fail the test.
    EXPECT_FALSE(empty.modifyUserInfo([](Auth0UserInfo&) { ADD_FAILURE(); }));
}

TEST_F(UserTest, DisplayName)
{
    struct Case {
        std::optional<std::string> first, last, nick;
        std::string expected;
    };
    // The full name needs both parts. "Ann" without a last name falls back to the nickname "ann",
    // and with no nickname either the result is empty, not "Ann".
    const Case cases[] = {
        {"Ann", "Lee", "ann", "Ann Lee"},
        {"Ann", std::nullopt, "ann", "ann"},
        {"Ann", std::nullopt, std::nullopt, ""},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        User user;
        Auth0UserInfo info("s");
        info.firstName = c.first;
        info.lastName = c.last;
        info.nickName = c.nick;
        user.setUserInfo(info);
        EXPECT_EQ(user.displayName(), c.expected);
    }
    EXPECT_EQ(User().displayName(), "");
}

TEST_F(UserTest, CurrentIsSharedSafelyBetweenThreads)
{
    writeFile(home.baseFolder() / "currentUser", "u1");
    // Every user built from these files has the id u1 and a token, so the checks in the threads
    // hold whichever user a thread gets.
    writeUserJson("u1", R"({"userId": "u1", "token": {"accessToken": "A"}})");
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, as the loop variable changes while the threads run.
        threads.emplace_back([i] {
            for (int n = 0; n < 200; ++n) {
                const auto user = User::current();
                // Only the first thread swaps the current user, at n = 0, 50, 100 and 150, while
                // the others go on using whichever one they fetched.
                if (i == 0 && n % 50 == 0)
                    User::setCurrent(User::fromCurrentUserFile());
                user->setToken(std::make_shared<Auth0Token>("T" + std::to_string(n)));
                EXPECT_EQ(user->userId(), "u1");
                EXPECT_TRUE(user->token());
            }
        });
    }
    // Joined before the test ends, because the threads read files that go away with the fixture.
    for (auto& thread : threads)
        thread.join();
}

} // namespace
} // namespace calmora
