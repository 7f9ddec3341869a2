#pragma once

#include "helperlink/LinkEndpoint.h"
#include "helperlink/LinkInterface.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace calmora {

// The requests of the main program, served by the helper. Methods in declaration order; each one's
// selector, colons included, is its name on the wire (see interface()).
class BrisktideHelperProtocol {
public:
    using TextReply = std::function<void(const std::string& reply)>;
    using DictionaryReply = std::function<void(const nlohmann::json& reply)>;

    virtual ~BrisktideHelperProtocol() = default;

    virtual void queryVersionWith(TextReply reply) = 0;                       // queryVersionWith:
    virtual void setAppEndpoint(const LinkEndpoint& endpoint) = 0;            // setAppEndpoint:
    virtual void queryConfigWith(DictionaryReply reply) = 0;                  // queryConfigWith:
    virtual void setConfig(const nlohmann::json& dictionary) = 0;             // setConfig:
    virtual void exitHelper() = 0;                                            // exitHelper
    virtual void initializeWithBundlePath(const std::string& bundlePath) = 0; // initializeWithBundlePath:
    virtual void reloadUserWithUserId(const std::string& userId,
                                      TextReply reply) = 0; // reloadUserWithUserId:reply:
    virtual void synchronizeNow() = 0;                      // synchronizeNow
    virtual void executeSessionWithSessionJson(const std::string& sessionJson,
                                               TextReply reply) = 0; // executeSessionWithSessionJson:with:
    virtual void queryActiveSessionWithReply(TextReply reply) = 0;   // queryActiveSessionWithReply:
    virtual void stopCurrentSessionWithReply(TextReply reply) = 0;   // stopCurrentSessionWithReply:
    virtual void
    reloadSessionScheduleWithUserId(const std::string& userId,
                                    TextReply reply) = 0; // reloadSessionScheduleWithUserId:reply:
    virtual void reloadBlocklistWithUuid(const std::string& uuid) = 0; // reloadBlocklistWithUuid:
    virtual void debugNotification() = 0;                              // debugNotification

    // The protocol's methods with their argument and reply kinds, as both ends check them.
    static const LinkInterface& interface();

    // The "error" of executeSessionWithSessionJson's reply when the helper refuses a session because
    // "currentUser" is there but no user can be read from it: the session would be recorded for nobody.
    static constexpr std::string_view kUnreadableUserError = "No signed-in user could be read";
    // The same when nobody is signed in ("currentUser" is not there).
    static constexpr std::string_view kSignedOutError = "Nobody is signed in";
};

} // namespace calmora
