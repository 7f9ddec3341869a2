#pragma once

#include "records/Auth0Token.h"
#include "records/Auth0UserInfo.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// The person signed in on this machine: their id, identity-service token and profile, and the folder
// that holds all their data. Nobody is signed in when `userId` is empty.
//
// One instance is shared per process (User::current()). Its fields are guarded by the instance's own
// lock, so pages, background refreshes and the helper's loops may read and change it from any thread;
// readers get copies (the token is immutable and shared). The helper replaces the whole instance when the
// signed-in user changes (User::setCurrent), so work started for the old user keeps the old instance.
//
// None of the operations report failure to the caller; outcomes are printed to standard output.
class User {
public:
    // The plain initialiser: the id set, no token or profile, then createUserFolder().
    explicit User(std::string userId = {});
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    // The process's signed-in user, built on first use from "currentUser" and that user's "user.json".
    static std::shared_ptr<User> current();
    // Makes `user` the process's signed-in user; nullptr drops it so the next current() builds it afresh.
    static void setCurrent(std::shared_ptr<User> user);
    // Builds a user the way current() does on first use: the id in "currentUser" (trimmed), the plain
    // initialiser, then loadUser with that id. The helper uses it when told that the user changed.
    static std::shared_ptr<User> fromCurrentUserFile();
    // The id in "currentUser" with surrounding white space and line breaks trimmed; empty when the file
    // is missing or unreadable.
    static std::string readCurrentUserId();
    // Writes `userId` to "currentUser" atomically.
    static void writeCurrentUserId(const std::string& userId);
    // BASE/currentUser.
    static std::filesystem::path currentUserFilePath();

    // The folder of a user id: BASE/users/ + the id without the nine characters \ / : * ? " < > |.
    // Nothing for an id that names no folder: empty (also after the removal), "." or "..", holding a
    // control character, or longer than a file name can be (NAME_MAX, 255 bytes, after the removal).
    // Stores of per-user data compute their folder with this.
    static std::optional<std::string> userFolderFor(std::string_view userId);

    std::string userId() const;
    void setUserId(std::string userId);
    std::shared_ptr<const Auth0Token> token() const;
    void setToken(std::shared_ptr<const Auth0Token> token);
    std::optional<Auth0UserInfo> userInfo() const;
    void setUserInfo(std::optional<Auth0UserInfo> userInfo);
    // Changes the stored profile in place under the lock; false (nothing run) when there is none.
    bool modifyUserInfo(const std::function<void(Auth0UserInfo&)>& change);

    // This user's folder (see userFolderFor); nothing when nobody is signed in or the id names no folder.
    std::optional<std::string> userFolder() const;
    // The user whose history the sessions run for this instance go into: its own id, else the id it was
    // last loaded for when that user's "user.json" was missing or could not be read (the person is
    // still the one "currentUser" names). Nothing when neither names a folder.
    std::optional<std::string> recordsUserId() const;
    // Whether a session accepted now is recorded for somebody. Signed out, or with a "currentUser" that
    // is there but from which no user can be read, the person's sessions would be recorded nowhere.
    bool sessionHasAUser() const;
    // Whether nobody is signed in: there is no "currentUser".
    static bool nobodySignedIn();
    // "first last" when both names are known, else the nickname, else empty text.
    std::string displayName() const;

    // Empties the user and deletes "currentUser"; "user.json" and the user folder stay on disk.
    void logout();
    // Creates the user folder (0700) when the id names one and it is missing.
    void createUserFolder();
    // Merges a fetched profile into the stored one (see the .cpp for which fields are taken).
    void updateUserInfo(const Auth0UserInfo& fetched);
    // Loads "user.json" of `userId`'s folder into this instance; a missing file or an id that names no
    // folder empties it.
    void loadUser(const std::string& userId);
    // Loads the given "user.json" into this instance; a missing or undecodable file empties it.
    void loadUserFromPath(const std::filesystem::path& path);
    // Writes "user.json" (mode 0600, atomically) into the user folder, or to `path` when given.
    void saveUser(const std::optional<std::filesystem::path>& path = std::nullopt);

    // The stored form: {"userId": ..., "token": {...}, "userInfo": {...}}, absent values left out.
    nlohmann::json encode() const;

private:
    struct Fields {
        std::string userId;
        std::shared_ptr<const Auth0Token> token;
        std::optional<Auth0UserInfo> userInfo;
    };
    // The decoding initialiser: reads "user.json"'s members and applies the rule that an empty id takes
    // the profile's `sub`. Throws on a document that does not decode.
    static Fields decodeFields(const nlohmann::json& stored);
    Fields snapshot() const;
    void replaceFields(Fields fields);

    mutable std::mutex m_mutex;
    Fields m_fields;
    // The id of the last loadUser(), whatever it found.
    std::string m_loadedFor;
};

} // namespace calmora
