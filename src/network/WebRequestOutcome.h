#pragma once

#include "network/AccessRefused.h"
#include "platform/FreedMemory.h"
#include "records/Auth0Error.h"

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

namespace calmora {

// Runs one web API request for a synchronisation phase. A refused token ends the whole pass (thrown as
// AccessRefused); any other failure is handed back as the error's description in `failure` (followed
// by ": " and which record was unusable and why, where the error says), for the phase to log or
// ignore as it sees fit. Gives the reply's value (std::nullopt on failure), or for a
// request without a value, whether it succeeded.
template <typename Request>
auto runWebRequest(Request&& request, std::string& failure)
{
    using Reply = std::invoke_result_t<Request&>;
    using Outcome = std::conditional_t<std::is_void_v<Reply>, bool, std::optional<Reply>>;
    try {
        if constexpr (std::is_void_v<Reply>) {
            request();
            return Outcome(true);
        } else {
            return Outcome(request());
        }
    } catch (const Auth0Error& error) {
        if (error.kind() == Auth0Error::Kind::httpError && error.statusCode() == 401)
            throw AccessRefused(error.errorDescription());
        failure = error.errorDescription();
        if (!error.detail().empty())
            failure += ": " + error.detail();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // The request may have read a reply of many MiB that it could not use (JSON of another shape): its
    // pages go back before the phase tells of the failure, as they do after a pass.
    platform::returnFreedMemory();
    return Outcome{};
}

} // namespace calmora
