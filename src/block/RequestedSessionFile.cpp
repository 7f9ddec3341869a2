#include "block/RequestedSessionFile.h"

#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"

#include <nlohmann/json.hpp>

#include <system_error>

namespace calmora {

namespace fs = std::filesystem;

std::filesystem::path requestedSessionPath()
{
    return BtConfig::getPath("nextSession.json", false);
}

std::optional<std::string> keepRequestedSession(const BlockSession& session)
{
    const auto text = session.toJsonString();
    std::error_code error;
    if (!text.empty() && platform::writeFileAtomically(BtConfig::getPath("nextSession.json", true), text,
                                                       error, BtConfig::kPrivateFileMode))
        return std::nullopt;
    const std::string reason = text.empty() ? std::string("cannot encode it") : error.message();
    HelperLog::log("Failed to keep requested session " + session.sessionId + ": " + reason);
    return reason;
}

RequestedSessionRead readRequestedSession()
{
    const auto path = requestedSessionPath();
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error)))
        return {};
    std::string reason;
    if (const auto text = platform::readStoredFile(path, error)) {
        try {
            return {std::make_shared<BlockSession>(BlockSession::decode(nlohmann::json::parse(*text))), {}};
        } catch (const std::exception& failure) {
            reason = failure.what();
        }
    } else if (!platform::isRefusedForWhatItIs(error)) {
        // A request answered "OK" is dropped only for what the file is, never for a moment's error.
        return {nullptr, error.message()};
    } else {
        reason = error.message();
    }
    HelperLog::log("Failed to read requested session: " + reason);
    forgetRequestedSession();
    return {};
}

void forgetRequestedSession()
{
    std::error_code error;
    if (!fs::remove(requestedSessionPath(), error) && error)
        HelperLog::log("Failed to remove requested session: " + error.message());
}

} // namespace calmora
