#include "records/UnrecordedSessions.h"

#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"
#include "records/SessionHistory.h"
#include "records/User.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <vector>

namespace calmora {

namespace fs = std::filesystem;

namespace {

struct KeptSession {
    std::string userId;
    SessionHistoryItem item;
};

// One lock around reading and rewriting the file: the session runner keeps, the synchroniser records.
std::mutex& fileOrder()
{
    static std::mutex mutex;
    return mutex;
}

fs::path keptPath()
{
    return BtConfig::getPath("unrecordedSessions.json", false);
}

// The kept sessions; nothing when the file cannot be read or decoded (then it is left for a person to
// look at: it holds finished sessions).
std::optional<std::vector<KeptSession>> readKept()
{
    std::error_code error;
    const auto text = platform::readStoredFile(keptPath(), error);
    if (!text) {
        if (error == std::errc::no_such_file_or_directory)
            return std::vector<KeptSession>{};
        HelperLog::log("Failed to read unrecorded sessions: " + error.message());
        return std::nullopt;
    }
    try {
        const auto document = nlohmann::json::parse(*text);
        std::vector<KeptSession> kept;
        for (const auto& entry : document.at("sessions"))
            kept.push_back(
                {entry.at("userId").get<std::string>(), SessionHistoryItem::decode(entry.at("session"))});
        return kept;
    } catch (const std::exception& failure) {
        HelperLog::log(std::string("Failed to read unrecorded sessions: ") + failure.what());
        return std::nullopt;
    }
}

bool writeKept(const std::vector<KeptSession>& kept)
{
    std::error_code error;
    if (kept.empty()) {
        if (fs::remove(keptPath(), error) || !error)
            return true;
        HelperLog::log("Failed to remove unrecorded sessions: " + error.message());
        return false;
    }
    nlohmann::json sessions = nlohmann::json::array();
    for (const auto& entry : kept)
        sessions.push_back({{"userId", entry.userId}, {"session", entry.item.encode()}});
    const std::string text = nlohmann::json{{"sessions", sessions}}.dump();
    if (platform::writeFileAtomically(BtConfig::getPath("unrecordedSessions.json", true), text, error,
                                      fs::perms::owner_read | fs::perms::owner_write))
        return true;
    HelperLog::log("Failed to keep unrecorded sessions: " + error.message());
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
    auto kept = readKept();
    if (!kept)
        return false;
    kept->push_back({*userId, item});
    if (!writeKept(*kept))
        return false;
    HelperLog::log("Keep session " + item.sessionId + " until its history row is written");
    return true;
}

void recordUnrecordedSessions()
{
    std::lock_guard lock(fileOrder());
    auto kept = readKept();
    if (!kept || kept->empty())
        return;
    std::vector<KeptSession> remaining;
    for (auto& entry : *kept) {
        if (record(entry.item, entry.userId))
            HelperLog::log("Recorded kept session " + entry.item.sessionId);
        else
            remaining.push_back(std::move(entry));
    }
    if (remaining.size() != kept->size())
        writeKept(remaining);
}

} // namespace calmora
