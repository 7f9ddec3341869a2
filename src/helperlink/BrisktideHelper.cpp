/*
 * Answers requests to the helper by passing them to the services it was given. Session work goes
 * to the session runner, settings go to Configuration, and an accepted endpoint becomes the helper
 * delegate's connection to the main program. Replies are JSON texts, except for the configuration,
 * which is a JSON object. A session is parsed, then checked for a user, then handed over, so the
 * runner gets none that fails the first two steps.
 */
#include "helperlink/BrisktideHelper.h"

#include "helperlink/ConsoleHelperDelegate.h"
#include "helperlink/HelperProcessState.h"
#include "helperlink/LinkConnection.h"
#include "platform/BundleInfo.h"
#include "platform/LinkRuntimeDirectory.h"
#include "records/BtConfig.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "records/User.h"

#include <filesystem>

namespace calmora {

namespace {

// The helper's text replies are fixed texts, joined as they stand.
constexpr const char* kAccepted = R"({"error": "OK"})";
constexpr const char* kNoExecutor = R"({"error": "No block executor"})";
constexpr const char* kNotRunning = R"({"error": "blockExecutor is not running"})";
constexpr const char* kTerminating = R"({"error": "blockExecutor is terminating"})";
constexpr const char* kInvalidSession = R"({"error": "Invalid session JSON"})";

} // namespace

BrisktideHelper::BrisktideHelper(HelperServices services) : m_services(std::move(services)) {}

std::string BrisktideHelper::versionReply(const std::filesystem::path& bundlePath)
{
    if (const auto version = platform::bundleInfoText(bundlePath, "CFBundleShortVersionString"))
        return R"({"version": ")" + *version + R"("})";
    // Without a version in the bundle the reply carries "0", so the field is present either way.
    return R"({"version": "0"})";
}

void BrisktideHelper::queryVersionWith(TextReply reply)
{
    reply(versionReply(m_services.bundlePath));
}

void BrisktideHelper::setAppEndpoint(const LinkEndpoint& endpoint)
{
    auto delegate = helperDelegate();
    // Without a delegate nothing can hold the connection, and the endpoint is not kept for later:
    // it has to be sent again.
    if (!delegate) {
        HelperLog::log("Dropped an endpoint: the helper has no delegate yet: " + endpoint.socketPath);
        return;
    }
    // Notices go only to a listener in our own runtime folder, never to a socket elsewhere on the
    // machine that a sender could name.
    if (!platform::isInsideLinkRuntimeDirectory(endpoint.socketPath)) {
        HelperLog::log("Refused an endpoint outside the runtime folder: " + endpoint.socketPath);
        return;
    }
    delegate->setAppConnection(LinkConnection::fromEndpoint(endpoint));
}

// Reports the proxy setting alone; the language can be set through setConfig but is not returned
// here.
void BrisktideHelper::queryConfigWith(DictionaryReply reply)
{
    const bool enableProxy = Configuration::shared().enableProxy;
    reply(nlohmann::json{{"enableProxy", enableProxy}});
}

void BrisktideHelper::setConfig(const nlohmann::json& dictionary)
{
    Configuration::updateAndSave([&](Configuration& configuration) {
        // Unknown keys and values of the wrong type are passed over one by one: {"enableProxy": 1,
        // "language": "de"} changes just the language, since 1 is not a boolean. A key left out
        // keeps its present value.
        for (const auto& [key, value] : dictionary.items()) {
            if (key == "enableProxy" && value.is_boolean())
                configuration.enableProxy = value.get<bool>();
            else if (key == "language" && value.is_string())
                configuration.language = value.get<std::string>();
        }
    });
}

void BrisktideHelper::exitHelper()
{
    HelperLog::log("exit");
    // Comes before terminate(0), since the process may already be ending once that has been
    // called.
    m_services.sessionRunner->requestQuit();
    m_services.terminate(0);
}

void BrisktideHelper::initializeWithBundlePath(const std::string& bundlePath)
{
    setHelperBundlePath(bundlePath);
    setBlockedPageUrl("file://" + BtConfig::appSupportDirectory() + "/html/blocked.html");
}

void BrisktideHelper::reloadUserWithUserId(const std::string& userId, TextReply reply)
{
    m_services.sessionRunner->requestUserReload(userId);
    reply(kAccepted);
}

void BrisktideHelper::synchronizeNow()
{
    m_services.requestSync();
}

// Each path replies once. The failure text goes through dump(), which adds the surrounding quotes
// and escapes those inside, so a reason containing quotes still gives valid JSON.
void BrisktideHelper::executeSessionWithSessionJson(const std::string& sessionJson, TextReply reply)
{
    auto session = BlockSession::fromJson(sessionJson);
    // The sender waits for an answer: a session that cannot be read is refused, not passed over.
    if (!session)
        return reply(kInvalidSession);
    if (!User::current()->sessionHasAUser()) {
        // Two refusals let the sender tell a signed-out helper from a stored user that could not
        // be read.
        if (User::nobodySignedIn()) {
            HelperLog::log("Helper: refuse session: nobody is signed in");
            return reply(R"({"error": ")" + std::string(kSignedOutError) + "\"}");
        }
        HelperLog::log("Helper: refuse session: no signed-in user could be read from currentUser");
        return reply(R"({"error": ")" + std::string(kUnreadableUserError) + "\"}");
    }
    // Logged before the hand-over, because the move below gives `session` away. A session without
    // a mode logs as an empty text.
    HelperLog::log("Helper: accept session Optional(\"" + session->mode.value_or(std::string{}) + "\")");
    // "OK" promises the session runs, also after a restart: one that could not be kept is refused.
    if (const auto failure = m_services.sessionRunner->acceptSession(std::move(session)))
        return reply(R"({"error": )" + nlohmann::json("The session could not be kept: " + *failure).dump() +
                     "}");
    reply(kAccepted);
}

void BrisktideHelper::queryActiveSessionWithReply(TextReply reply)
{
    const auto active = m_services.sessionRunner->queryActiveSession();
    // There is no default, so a new executor state needs a case here and in
    // stopCurrentSessionWithReply, or the sender gets no reply.
    switch (active.state) {
    case SessionRunnerControl::ExecutorState::none:
        return reply(kNoExecutor);
    case SessionRunnerControl::ExecutorState::notRunning:
        return reply(kNotRunning);
    case SessionRunnerControl::ExecutorState::terminating:
        return reply(kTerminating);
    case SessionRunnerControl::ExecutorState::running:
        return reply(active.sessionJson);
    }
}

void BrisktideHelper::stopCurrentSessionWithReply(TextReply reply)
{
    switch (m_services.sessionRunner->stopCurrentSession()) {
    case SessionRunnerControl::ExecutorState::none:
        return reply(kNoExecutor);
    case SessionRunnerControl::ExecutorState::notRunning:
        return reply(kNotRunning);
    // A session already on its way out counts as stopped, so this answers "OK" where the query
    // above reports that it is terminating.
    case SessionRunnerControl::ExecutorState::terminating:
    case SessionRunnerControl::ExecutorState::running:
        return reply(kAccepted);
    }
}

// The user id is not used. The runner gets its reload request before the sync is requested.
void BrisktideHelper::reloadSessionScheduleWithUserId(const std::string&, TextReply reply)
{
    m_services.sessionRunner->requestScheduleReload();
    m_services.requestSync();
    reply(kAccepted);
}

void BrisktideHelper::reloadBlocklistWithUuid(const std::string& uuid)
{
    m_services.sessionRunner->requestBlocklistReload(uuid);
    m_services.requestSync();
}

void BrisktideHelper::debugNotification()
{
    // This service may be left empty, while the other callbacks are called without a test and have
    // to be set.
    if (m_services.notify)
        m_services.notify("Calmora", "Calmora has just blocked an app");
}

} // namespace calmora
