#pragma once

#include "network/HttpExchange.h"
#include "network/ServiceSettings.h"
#include "platform/Clock.h"
#include "records/Auth0Error.h"
#include "records/Auth0Token.h"
#include "records/Auth0UserInfo.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calmora {

class Blocklist;
struct SessionSchedule;
class User;
struct SessionHistoryItem;

// The one client of the web API and of the identity service. Every request is a blocking call on the
// caller's thread. Failures are thrown: Auth0Error for every refusal or unusable reply, TransportError
// (unchanged) when no HTTP reply came back. Nothing is retried or cached; the client keeps no state
// between requests, so one instance serves any number of threads at once.
class ServerRequest {
public:
    // A reply's JSON object; always an object.
    using Dictionary = nlohmann::json;
    // Turns a refusal's reply object into the text to show; the empty text means "nothing to say".
    using ErrorMessageFilter = std::function<std::string(const Dictionary&)>;

    // Reads service.json afresh for every request (see ServiceSettings::load).
    ServerRequest();
    // Uses these settings for every request.
    explicit ServerRequest(ServiceSettings settings);
    virtual ~ServerRequest() = default;
    ServerRequest(const ServerRequest&) = delete;
    ServerRequest& operator=(const ServerRequest&) = delete;

    // The process's client, made on first use.
    static std::shared_ptr<ServerRequest> shared();
    // Replaces the process's client (tests); nullptr makes the next use build it afresh.
    static void setShared(std::shared_ptr<ServerRequest> client);

    ServiceSettings settings() const;
    // "Something wrong with network or server", looked up when the client was made.
    const std::string& generalErrorString() const { return m_generalErrorString; }

    // --- reply readers ---------------------------------------------------------------------------
    // Sends the request as it is and returns the reply's JSON object. 304 gives an empty object; any
    // other status outside 200..299 throws httpError with the filter's text, else the reply object's
    // own message (defaultErrorMessage), else the body text; a 2xx reply without a JSON object throws
    // unexpected with the body text. Prints the status and the body (secrets shortened) and logs
    // them at debug level to the "network" logger.
    virtual Dictionary getJsonResponse(const HttpRequest& request,
                                       const ErrorMessageFilter& filter = nullptr);
    // The reply's bytes for a 2xx status; any other status (304 included) throws httpError without a
    // message. Prints nothing.
    std::string getData(const HttpRequest& request);
    // The first text of "description", "error_description", "error", "message"; "Unexpected error"
    // when none is text; the empty text without a dictionary.
    static std::string defaultErrorMessage(const std::optional<Dictionary>& dictionary);

    // --- identity service ------------------------------------------------------------------------
    virtual bool signup(const std::string& firstName, const std::string& lastName, const std::string& email,
                        const std::string& password);
    // The password grant, then the web API's sign-in notice; the token only when both succeed.
    virtual Auth0Token login(const std::string& email, const std::string& password);
    // The refresh grant; a reply without a refresh token keeps the one sent.
    virtual Auth0Token refreshToken(const std::string& refreshToken);
    virtual Auth0UserInfo fetchIdentityUserInfo(const Auth0Token& token);
    bool changePassword(const std::string& email);

    static std::string signupErrorFilter(const Dictionary& reply);
    static std::string loginErrorFilter(const Dictionary& reply);
    // The identity service's password-rule codes and the texts shown for a broken rule.
    static const std::map<std::string, std::string>& passwordPolicyMessages();

    // --- web API ---------------------------------------------------------------------------------
    // `pngData` is the avatar already scaled to 32 x 32 PNG by the caller; nothing (the scaling
    // failed) throws unexpected "Error when resizing image" and sends nothing.
    virtual bool uploadAvatar(const Auth0Token& token, const std::optional<std::string>& pngData);
    // Merges the web API's picture address and nickname into the signed-in user's profile (in memory;
    // callers save). Without a token nothing is sent and nothing fails.
    virtual void fetchUserInfo();
    virtual void fetchUserInfo(User& user);
    // The bytes of the picture at `address`, which must be an image. The access token goes along only
    // when the picture lives on the web API's own host.
    std::string downloadImage(const std::string& address);
    virtual bool uploadSession(const SessionHistoryItem& item, const std::string& token);
    // One page of sessions, newest first: those starting before `before` (whole seconds), at most
    // `pageSize` of them (when above 0); an empty list when nothing changed since `since`.
    virtual std::vector<SessionHistoryItem> fetchSessions(const std::string& token,
                                                          std::optional<platform::TimePoint> before,
                                                          std::int64_t pageSize,
                                                          std::optional<platform::TimePoint> since);
    virtual std::int64_t fetchStreakRank(std::int64_t days, std::int64_t seconds);
    virtual std::vector<SessionSchedule> fetchSchedules(const std::string& token,
                                                        std::optional<platform::TimePoint> since);
    virtual void createSchedule(const std::string& token, const SessionSchedule& schedule);
    virtual void updateSchedule(const std::string& token, const SessionSchedule& schedule);
    virtual void deleteSchedule(const std::string& token, const std::string& uuid);
    virtual std::vector<std::shared_ptr<Blocklist>> fetchBlocklists(const std::string& token,
                                                                    std::optional<platform::TimePoint> since);
    virtual void uploadBlocklist(const std::string& token, const Blocklist& blocklist);
    virtual void resetBlocklists(const std::string& token);
    // Resource file names mapped to versions; an empty object on 304.
    virtual Dictionary fetchConfig();
    // The bytes of the named resource file.
    std::string fetchConfigValue(const std::string& name);

private:
    HttpRequest webApiRequest(const std::string& pathAndQuery) const;
    HttpRequest identityRequest(const std::string& path) const;

    std::optional<ServiceSettings> m_fixedSettings;
    std::string m_generalErrorString;
};

} // namespace calmora
