/*
 * Turns the id in "currentUser" into a folder under "users" and moves a user's fields between
 * memory and the "user.json" there. On first use current() runs fromCurrentUserFile(): it reads
 * and checks the id, builds the instance, then decodes the JSON into a local Fields and swaps it
 * in whole. An id becomes a path through userFolderFor(), which asks folderRefusal() first.
 * m_mutex guards m_fields and m_loadedFor and is not recursive, so code holding it must not call a
 * method that locks; file reads and writes work on copies with the lock released.
 */
#include "records/User.h"

#include "platform/Files.h"
#include "platform/SharedInstance.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"
#include "values/RecordFields.h"

#include <climits>
#include <cstdio>
#include <iostream>
#include <utility>

namespace calmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRemovedCharacters = "\\/:*?\"<>|";
constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

void printLine(const std::string& line)
{
    std::cout << line + "\n" << std::flush;
}

// For example "auth|12" gives "auth12", while "/.." gives ".." and "::" gives empty text, which is
// why folderRefusal() tests the result as well as the id.
std::string folderName(std::string_view userId)
{
    std::string name;
    name.reserve(userId.size());
    for (char c : userId) {
        if (kRemovedCharacters.find(c) == std::string_view::npos)
            name.push_back(c);
    }
    return name;
}

bool isControlCharacter(char c)
{
    // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would count
    // as below 0x20; as unsigned they are 0x80 and up, so such ids stay allowed.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Why an id names no folder, or nothing when it names one. An id that shrinks to nothing, "." or ".."
// would put one user's files into the shared "users" folder or above it; control characters make
// folder names that other tools mangle; a name longer than a file name can be (NAME_MAX bytes) gives
// a folder that can never be made, so nothing of that user could ever be stored.
std::optional<std::string> folderRefusal(std::string_view userId)
{
    for (char c : userId) {
        if (isControlCharacter(c))
            return "it holds a control character";
    }
    const std::string name = folderName(userId);
    if (name.empty())
        return "nothing is left of it once \\ / : * ? \" < > | are removed";
    if (name == "." || name == "..")
        return "it names the folder \"" + name + "\"";
    // Counted in bytes after the removal, so a two-byte UTF-8 letter counts twice; with a NAME_MAX
    // of 255, a name of 255 bytes passes and one of 256 is refused.
    if (name.size() > NAME_MAX)
        return "its folder name is " + std::to_string(name.size()) + " bytes long, over the " +
               std::to_string(NAME_MAX) + " a name can have";
    return std::nullopt;
}

// The id as it can be printed safely: control characters shown as \xNN.
std::string printableId(std::string_view userId)
{
    std::string text;
    for (char c : userId) {
        if (isControlCharacter(c)) {
            // Four characters and the terminating zero fit in 8 bytes: a line feed becomes \x0A,
            // so an id cannot break the printed line in two.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            text += escaped;
        } else {
            text.push_back(c);
        }
    }
    return text;
}

// Prints why a non-empty id cannot be used and gives true; false for an id that names a folder.
bool refuseUnusableId(std::string_view userId)
{
    // An empty id means nobody is signed in, which is nothing to complain about; callers that need
    // a folder test for empty themselves.
    if (userId.empty())
        return false;
    const auto reason = folderRefusal(userId);
    if (!reason)
        return false;
    printLine("User id \"" + printableId(userId) + "\" names no folder (" + *reason + "): not signed in");
    return true;
}

// Creates a user folder owner-only; true when it exists afterwards.
bool createPrivateFolder(const fs::path& folder, std::error_code& error)
{
    if (!BtConfig::createFolder(folder, error))
        return false;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    return !error;
}

platform::SharedInstance<User>& currentUserSlot()
{
    static platform::SharedInstance<User> slot;
    return slot;
}

} // namespace

User::User(std::string userId)
{
    m_fields.userId = std::move(userId);
    createUserFolder();
}

// --- the process's signed-in user ---------------------------------------------------------------

std::shared_ptr<User> User::current()
{
    return currentUserSlot().getOrMake(&User::fromCurrentUserFile);
}

void User::setCurrent(std::shared_ptr<User> user)
{
    currentUserSlot().set(std::move(user));
}

std::shared_ptr<User> User::fromCurrentUserFile()
{
    std::string userId = readCurrentUserId();
    // Clearing a refused id keeps the constructor and loadUser() from printing the same refusal
    // again, and leaves m_loadedFor empty, so recordsUserId() finds nobody.
    if (refuseUnusableId(userId))
        userId.clear();
    auto user = std::make_shared<User>(userId);
    user->loadUser(userId);
    return user;
}

fs::path User::currentUserFilePath()
{
    return fs::path(BtConfig::appSupportDirectory()) / "currentUser";
}

std::string User::readCurrentUserId()
{
    std::error_code error;
    const auto text = platform::readStoredFile(currentUserFilePath(), error);
    if (!text) {
        // A missing file is the normal signed-out state and stays quiet; other errors are logged,
        // though the caller gets an empty id either way.
        if (error != std::errc::no_such_file_or_directory)
            HelperLog::log("Failed to read " + currentUserFilePath().string() + ": " + error.message());
        return {};
    }
    const auto first = text->find_first_not_of(kWhiteSpace);
    if (first == std::string::npos)
        return {};
    // With " 12\n" first is 1 and last is 2, so two characters from index 1 are taken: "12".
    const auto last = text->find_last_not_of(kWhiteSpace);
    return text->substr(first, last - first + 1);
}

void User::writeCurrentUserId(const std::string& userId)
{
    const fs::path path = currentUserFilePath();
    std::error_code error;
    if (BtConfig::createFolder(path.parent_path(), error))
        platform::writeFileAtomically(path, userId, error, BtConfig::kPrivateFileMode);
    if (error)
        printLine("Failed to write userId to " + path.string() + ": " + error.message());
}

std::optional<std::string> User::userFolderFor(std::string_view userId)
{
    // Refuses silently, unlike refuseUnusableId(), and does not touch m_mutex, so recordsUserId()
    // can call it with the lock held.
    if (userId.empty() || folderRefusal(userId))
        return std::nullopt;
    return BtConfig::appSupportDirectory() + "/users/" + folderName(userId);
}

// --- fields --------------------------------------------------------------------------------------

User::Fields User::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_fields;
}

void User::replaceFields(Fields fields)
{
    std::lock_guard lock(m_mutex);
    m_fields = std::move(fields);
}

std::string User::userId() const
{
    std::lock_guard lock(m_mutex);
    return m_fields.userId;
}

void User::setUserId(std::string userId)
{
    // Changes the id in memory only: no folder is made, nothing is saved and m_loadedFor stays as
    // it was.
    std::lock_guard lock(m_mutex);
    m_fields.userId = std::move(userId);
}

std::shared_ptr<const Auth0Token> User::token() const
{
    std::lock_guard lock(m_mutex);
    // Copies the pointer, so a reader's token stays alive even when setToken() or logout()
    // replaces it meanwhile.
    return m_fields.token;
}

void User::setToken(std::shared_ptr<const Auth0Token> token)
{
    std::lock_guard lock(m_mutex);
    m_fields.token = std::move(token);
}

std::optional<Auth0UserInfo> User::userInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_fields.userInfo;
}

void User::setUserInfo(std::optional<Auth0UserInfo> userInfo)
{
    std::lock_guard lock(m_mutex);
    m_fields.userInfo = std::move(userInfo);
}

bool User::modifyUserInfo(const std::function<void(Auth0UserInfo&)>& change)
{
    std::lock_guard lock(m_mutex);
    if (!m_fields.userInfo)
        return false;
    // Runs with the lock held: `change` must not call back into this user's locking methods, or
    // the thread would deadlock.
    change(*m_fields.userInfo);
    return true;
}

std::optional<std::string> User::userFolder() const
{
    return userFolderFor(userId());
}

std::optional<std::string> User::recordsUserId() const
{
    std::lock_guard lock(m_mutex);
    // The instance's own id wins. After a failed load it is empty, which userFolderFor() refuses,
    // so the id noted by loadUser() is taken instead.
    for (const auto& id : {m_fields.userId, m_loadedFor}) {
        if (userFolderFor(id))
            return id;
    }
    return std::nullopt;
}

bool User::sessionHasAUser() const
{
    return recordsUserId().has_value();
}

bool User::nobodySignedIn()
{
    std::error_code error;
    // Looks at the entry itself, not at a link's target, so a dangling link counts as present. A
    // look-up that fails for another reason gives a type other than not_found, and so is not taken
    // for signed out.
    return fs::symlink_status(currentUserFilePath(), error).type() == fs::file_type::not_found;
}

std::string User::displayName() const
{
    std::lock_guard lock(m_mutex);
    const auto& info = m_fields.userInfo;
    if (!info)
        return {};
    if (info->firstName && info->lastName)
        return *info->firstName + " " + *info->lastName;
    return info->nickName.value_or("");
}

// --- operations ----------------------------------------------------------------------------------

void User::logout()
{
    replaceFields({});
    {
        std::lock_guard lock(m_mutex);
        // Without this, recordsUserId() would fall back to the id last loaded and sessions would
        // still be recorded for the person who left.
        m_loadedFor.clear();
    }
    std::error_code error;
    fs::remove(currentUserFilePath(), error); // a failure leaves the file; nothing more can be done
}

void User::createUserFolder()
{
    const std::string id = userId();
    if (id.empty() || refuseUnusableId(id))
        return;
    // The dereference relies on the tests above: a non-empty id that refuseUnusableId() lets
    // through has a folder, since userFolderFor() applies the same folderRefusal().
    const fs::path folder = *userFolderFor(id);
    std::error_code error;
    if (fs::exists(folder, error))
        return;
    if (!createPrivateFolder(folder, error))
        printLine("Failed to create user folder: " + error.message() + ", path: " + folder.string());
}

void User::updateUserInfo(const Auth0UserInfo& fetched)
{
    std::lock_guard lock(m_mutex);
    auto& stored = m_fields.userInfo;
    if (!stored) {
        stored = fetched;
        return;
    }
    // Names follow the service, absent ones included; a picture address chosen here (an uploaded
    // avatar) wins over the service's, and the cached picture stays.
    stored->email = fetched.email;
    stored->sub = fetched.sub;
    stored->firstName = fetched.firstName;
    stored->lastName = fetched.lastName;
    stored->nickName = fetched.nickName;
    if (!stored->pictureUrl)
        stored->pictureUrl = fetched.pictureUrl;
}

void User::loadUser(const std::string& userId)
{
    {
        // Noted before anything can fail, so recordsUserId() still knows the person when the file
        // is missing or does not decode.
        std::lock_guard lock(m_mutex);
        m_loadedFor = userId;
    }
    if (userId.empty() || refuseUnusableId(userId)) {
        replaceFields({});
        return;
    }
    loadUserFromPath(fs::path(*userFolderFor(userId)) / "user.json");
}

void User::loadUserFromPath(const fs::path& path)
{
    std::error_code error;
    if (!fs::exists(path, error)) {
        replaceFields({});
        return;
    }
    Fields loaded;
    try {
        const auto text = platform::readStoredFile(path, error);
        // Thrown so that a failed read takes the same way out as malformed JSON: logged, then the
        // fields emptied.
        if (!text)
            throw std::system_error(error);
        loaded = decodeFields(nlohmann::json::parse(*text));
    } catch (const std::exception& failure) {
        HelperLog::log(std::string("Failed to decode json to User: ") + failure.what());
        replaceFields({});
        return;
    }
    if (refuseUnusableId(loaded.userId)) {
        replaceFields({});
        return;
    }
    // Swapped in first, because createUserFolder() takes the id from the fields; with an empty id
    // it makes no folder.
    replaceFields(std::move(loaded));
    createUserFolder();
}

void User::saveUser(const std::optional<fs::path>& path)
{
    const Fields fields = snapshot();
    if (fields.userId.empty()) {
        printLine("Failed to write because no user exists");
        return;
    }
    if (refuseUnusableId(fields.userId))
        return;
    const fs::path folder = *userFolderFor(fields.userId);
    std::error_code error;
    if (!fs::exists(folder, error))
        createPrivateFolder(folder, error); // a failure shows in the write below
    // Drops what the folder step left, so that it is not carried into the write.
    error.clear();
    try {
        const std::string text = encode().dump();
        // The file holds tokens: owner-only, and never seen half-written by the other program.
        if (!platform::writeFileAtomically(path.value_or(folder / "user.json"), text, error,
                                           fs::perms::owner_read | fs::perms::owner_write))
            printLine("Failed to save User: " + error.message());
    } catch (const std::exception& failure) { // text that is not UTF-8 cannot be encoded
        printLine(std::string("Failed to save User: ") + failure.what());
    }
}

nlohmann::json User::encode() const
{
    const Fields fields = snapshot();
    nlohmann::json stored = {{"userId", fields.userId}};
    if (fields.token)
        stored["token"] = fields.token->encode();
    if (fields.userInfo)
        stored["userInfo"] = fields.userInfo->encode();
    return stored;
}

User::Fields User::decodeFields(const nlohmann::json& stored)
{
    recordfields::requireObject(stored, "user");
    Fields fields;
    fields.userId = recordfields::optionalText(stored, "userId").value_or("");
    if (const auto* token = recordfields::find(stored, "token"); token && !token->is_null())
        fields.token = std::make_shared<const Auth0Token>(Auth0Token::decode(*token));
    if (const auto* info = recordfields::find(stored, "userInfo"); info && !info->is_null())
        fields.userInfo = Auth0UserInfo::decode(*info);
    // Comes last because it needs the decoded profile; with neither an id nor a profile the id
    // stays empty, which means nobody.
    if (fields.userId.empty() && fields.userInfo)
        fields.userId = fields.userInfo->sub;
    return fields;
}

} // namespace calmora
