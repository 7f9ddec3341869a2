#pragma once

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace calmora::standin {

struct StandinUser {
    std::string id;
    std::string email;
    std::string passwordHash;
    std::string givenName;
    std::string familyName;
    std::string nickname;
    std::string pictureUrl;
};

// The stand-in service's data in one SQLite file. Every method takes the store's lock, so the server's
// worker threads may call it at the same time.
class StandinStore {
public:
    explicit StandinStore(const std::filesystem::path& file);

    // Users: false when the e-mail address is taken.
    bool addUser(const StandinUser& user);
    std::optional<StandinUser> userByEmail(const std::string& email);
    std::optional<StandinUser> userById(const std::string& id);
    void setPicture(const std::string& userId, const std::string& url, const std::string& fileName,
                    const std::string& png);
    std::optional<std::string> picture(const std::string& fileName);

    // Tokens of a kind ("access", "refresh"); expiresAt in milliseconds since 1970, 0 for never.
    void addToken(const std::string& token, const std::string& kind, const std::string& userId,
                  long long expiresAt);
    std::optional<std::string> userForToken(const std::string& token, const std::string& kind, long long now);
    void revokeAccessTokens();

    // Sessions, kept as the uploaded JSON text. false when the id was already stored (nothing changes).
    bool addSession(const std::string& userId, const std::string& sessionId, long long startMillis,
                    const std::string& body);
    // Newest start first; only those starting before `beforeSeconds` (whole seconds) when given.
    std::vector<std::string> sessions(const std::string& userId, std::optional<long long> beforeSeconds,
                                      int limit);

    std::vector<std::string> schedules(const std::string& userId);
    bool hasSchedule(const std::string& userId, const std::string& uuid);
    void putSchedule(const std::string& userId, const std::string& uuid, const std::string& body);
    bool deleteSchedule(const std::string& userId, const std::string& uuid);

    std::vector<std::string> blocklists(const std::string& userId);
    void putBlocklist(const std::string& userId, const std::string& uuid, const std::string& entry);
    void clearBlocklists(const std::string& userId);

    // When a user's collection ("sessions", "schedules", "blocklists") last changed, in milliseconds.
    void touch(const std::string& userId, const std::string& collection);
    long long modified(const std::string& userId, const std::string& collection);

    void putResource(const std::string& name, long long version, const std::string& body);
    std::map<std::string, long long> resourceVersions();
    std::optional<std::string> resource(const std::string& name);

    std::string addShare(const std::string& userId, const std::string& png);
    std::optional<std::string> share(const std::string& id);

private:
    std::optional<StandinUser> userWhere(const char* column, const std::string& value);
    std::vector<std::string> texts(const char* sql, const std::string& userId);

    std::mutex m_mutex;
    SQLite::Database m_db;
};

} // namespace calmora::standin
