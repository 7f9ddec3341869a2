#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace calmora {
class Blocklist;
}

namespace calmora::standin {

class StandinStore;

struct StandinOptions {
    std::filesystem::path dataFile;
    int webPort = 0;      // 0: any free port
    int identityPort = 0; // 0: any free port
    // The credentials the identity requests must carry; they are written into the service.json that
    // points the program at this service.
    std::string clientId = "standinClientId0123456789abcdef0";
    std::string clientSecret = "standin-client-secret-for-loopback-tests-only-0123456789abcdefgh";
    std::string audience = "calmora";
    std::chrono::seconds accessTokenLifetime{86400};
};

// One request as the service received it, for tests that check what the client sent.
struct RecordedRequest {
    std::string service; // "web" or "identity"
    std::string method;
    std::string path;   // decoded
    std::string target; // as sent: path and query
    std::multimap<std::string, std::string> headers;
    std::string body;
    int remotePort = 0; // the client's port: requests over one connection share it

    std::optional<std::string> header(const std::string& name) const;
};

// The stand-in for the identity service and the web API, on 127.0.0.1, with its data in one SQLite file.
// The two services listen on two ports, so the client's two base addresses stay distinct.
class StandinService {
public:
    explicit StandinService(StandinOptions options);
    ~StandinService();
    StandinService(const StandinService&) = delete;
    StandinService& operator=(const StandinService&) = delete;

    // Binds both ports and serves on background threads; throws std::runtime_error when a port is taken.
    void start();
    void stop();

    int webPort() const { return m_webPort; }
    int identityPort() const { return m_identityPort; }
    std::string webBase() const;
    std::string identityBase() const;
    const StandinOptions& options() const { return m_options; }

    // The service.json content that points the program at this service.
    std::string serviceJson() const;

    // Seeding, for tests and the run command. createUser returns the new user's id ("auth0|...");
    // it throws std::runtime_error when the address is taken.
    std::string createUser(const std::string& email, const std::string& password,
                           const std::string& givenName = {}, const std::string& familyName = {});
    struct Tokens {
        std::string accessToken;
        std::string refreshToken;
    };
    Tokens issueTokens(const std::string& userId);
    // Stores a blocklist for the user as the client uploads it (replacing one of the same uuid).
    void putBlocklist(const std::string& userId, const Blocklist& blocklist);
    // Every access token handed out so far is refused from now on (401), as after expiry.
    void revokeAccessTokens();
    // Offers a resource file; its version is the file's top-level integer "version" (0 without one).
    void putResource(const std::string& name, const std::string& bytes);

    // The next request to `method` `path` gets this reply instead of the normal one (once).
    void scriptReply(const std::string& method, const std::string& path, int status, const std::string& body,
                     const std::string& contentType = "application/json");

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    struct Servers;

private:
    StandinOptions m_options;
    std::shared_ptr<StandinStore> m_store;
    std::unique_ptr<Servers> m_servers;
    std::thread m_webThread;
    std::thread m_identityThread;
    int m_webPort = 0;
    int m_identityPort = 0;
};

} // namespace calmora::standin
