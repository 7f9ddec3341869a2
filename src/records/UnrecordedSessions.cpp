#include "records/UnrecordedSessions.h"

#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"
#include "records/SessionHistory.h"
#include "records/User.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace calmora {

namespace fs = std::filesystem;

namespace {

struct KeptSession {
    std::string userId;
    SessionHistoryItem item;
};

// What a keeping file holds, as far as it can be used.
struct KeptFile {
    enum class State {
        usable,     // missing (no session kept) or read and decoded
        unusable,   // ours, but no file of sessions: malformed, of the wrong shape, a link, a FIFO, too large
        notOurOwn,  // another account's: left where it is
        unreadable, // could not be looked at now (no permission, no descriptor or memory left, an I/O
                    // error): left where it is, to be read once it can be
    };
    State state = State::usable;
    std::vector<KeptSession> sessions;
    // Why it cannot be used.
    std::string failure;
};

// One lock around reading and rewriting the files: the session runner keeps, the synchroniser records.
std::mutex& fileOrder()
{
    static std::mutex mutex;
    return mutex;
}

// The usual file, then one named for this account, for when the usual one is another account's (or
// cannot be set aside) and so must stay where it is.
std::vector<fs::path> keptPaths()
{
    return {BtConfig::getPath("unrecordedSessions.json", false),
            BtConfig::getPath("unrecordedSessions." + std::to_string(::geteuid()) + ".json", false)};
}

std::vector<KeptSession> decodeKept(const std::string& text)
{
    const auto document = nlohmann::json::parse(text);
    const auto& sessions = document.at("sessions");
    if (!sessions.is_array())
        throw std::runtime_error("\"sessions\" is not a list");
    std::vector<KeptSession> kept;
    for (const auto& entry : sessions)
        kept.push_back(
            {entry.at("userId").get<std::string>(), SessionHistoryItem::decode(entry.at("session"))});
    return kept;
}

// Only what lies in the file itself makes it unusable; an error from looking it up, opening or reading
// it may pass, and a file set aside for it would take sessions that are still good out of reach.
KeptFile readKept(const fs::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return {};
        return {KeptFile::State::unreadable, {}, std::generic_category().message(errno)};
    }
    if (status.st_uid != ::geteuid())
        return {KeptFile::State::notOurOwn, {}, "it belongs to another user"};
    if (S_ISLNK(status.st_mode))
        return {KeptFile::State::unusable, {}, "a symbolic link"};
    if (!S_ISREG(status.st_mode))
        return {
            KeptFile::State::unusable, {}, make_error_code(platform::StoredFileError::notRegular).message()};
    std::error_code error;
    const auto text = platform::readStoredFile(path, error);
    if (!text) {
        // A link put in its place since the look-up is refused like the link above.
        return {platform::isRefusedForWhatItIs(error) ? KeptFile::State::unusable
                                                      : KeptFile::State::unreadable,
                {},
                error.message()};
    }
    try {
        return {KeptFile::State::usable, decodeKept(*text), {}};
    } catch (const std::exception& failure) {
        return {KeptFile::State::unusable, {}, failure.what()};
    }
}

bool writeKept(const fs::path& path, const std::vector<KeptSession>& kept)
{
    std::error_code error;
    if (kept.empty()) {
        if (fs::remove(path, error) || !error)
            return true;
        HelperLog::log("Failed to remove unrecorded sessions: " + error.message());
        return false;
    }
    nlohmann::json sessions = nlohmann::json::array();
    for (const auto& entry : kept)
        sessions.push_back({{"userId", entry.userId}, {"session", entry.item.encode()}});
    const std::string text = nlohmann::json{{"sessions", sessions}}.dump();
    if (BtConfig::createFolder(path.parent_path(), error) &&
        platform::writeFileAtomically(path, text, error, BtConfig::kPrivateFileMode))
        return true;
    HelperLog::log("Failed to keep unrecorded sessions in " + path.filename().string() + ": " +
                   error.message());
    return false;
}

// Renames an unusable keeping file of ours beside it, under a name no other file has, so that a person
// can still look at it; a link is renamed itself, never followed.
bool setAside(const fs::path& path, const std::string& reason)
{
    int failure = EEXIST;
    for (int attempt = 1; attempt <= 100 && failure == EEXIST; ++attempt) {
        fs::path aside = path;
        aside += attempt == 1 ? ".unusable" : ".unusable-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            HelperLog::log("Set aside " + path.filename().string() + " (" + reason + ") as " +
                           aside.filename().string());
            return true;
        }
        failure = errno;
    }
    HelperLog::log("Failed to set aside " + path.filename().string() + ": " +
                   std::generic_category().message(failure));
    return false;
}

// Adds `entry` to the first keeping file that can take it: an unusable one of ours is set aside and
// a new one begun; another account's, and one that cannot be read now, are left in place for the next
// name.
bool keep(const KeptSession& entry)
{
    for (const auto& path : keptPaths()) {
        auto file = readKept(path);
        if (file.state == KeptFile::State::notOurOwn || file.state == KeptFile::State::unreadable) {
            HelperLog::log("Left " + path.filename().string() + " in place: " + file.failure);
            continue;
        }
        if (file.state == KeptFile::State::unusable && !setAside(path, file.failure))
            continue;
        file.sessions.push_back(entry);
        if (writeKept(path, file.sessions))
            return true;
    }
    return false;
}

// Whether the row is in the history now.
bool record(const SessionHistoryItem& item, const std::string& userId)
{
    SessionHistory history(userId, false);
    return history.contains(item.sessionId) || history.insert(item);
}

} // namespace

bool recordFinishedSession(const SessionHistoryItem& item, const std::optional<std::string>& userId)
{
    if (!userId || !User::userFolderFor(*userId))
        return true;
    if (record(item, *userId))
        return true;
    std::lock_guard lock(fileOrder());
    if (!keep({*userId, item}))
        return false;
    HelperLog::log("Keep session " + item.sessionId + " until its history row is written");
    return true;
}

void recordUnrecordedSessions()
{
    std::lock_guard lock(fileOrder());
    for (const auto& path : keptPaths()) {
        auto file = readKept(path);
        if (file.state == KeptFile::State::unusable || file.state == KeptFile::State::unreadable)
            HelperLog::log("Failed to read unrecorded sessions in " + path.filename().string() + ": " +
                           file.failure);
        if (file.state != KeptFile::State::usable || file.sessions.empty())
            continue;
        std::vector<KeptSession> remaining;
        for (auto& entry : file.sessions) {
            if (record(entry.item, entry.userId))
                HelperLog::log("Recorded kept session " + entry.item.sessionId);
            else
                remaining.push_back(std::move(entry));
        }
        if (remaining.size() != file.sessions.size())
            writeKept(path, remaining);
    }
}

bool isRecordedOrKept(const std::string& sessionId, const std::optional<std::string>& userId)
{
    {
        std::lock_guard lock(fileOrder());
        for (const auto& path : keptPaths()) {
            const auto file = readKept(path);
            if (std::any_of(file.sessions.begin(), file.sessions.end(),
                            [&](const KeptSession& entry) { return entry.item.sessionId == sessionId; }))
                return true;
        }
    }
    return userId && User::userFolderFor(*userId) && SessionHistory(userId, true).contains(sessionId);
}

} // namespace calmora
