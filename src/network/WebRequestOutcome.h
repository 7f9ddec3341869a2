#pragma once

#include "network/AccessRefused.h"
#include "records/Auth0Error.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace calmora {

// Runs one web API request for a synchronisation phase. A refused token ends the whole pass (thrown as
// AccessRefused); any other failure is handed back as the error's description, for the phase to log or
// ignore as it sees fit. `request` returns the reply's value.
template <typename Request>
auto runWebRequest(Request&& request, std::string& failure) -> std::optional<decltype(request())>
{
    try {
        return std::forward<Request>(request)();
    } catch (const Auth0Error& error) {
        if (error.kind() == Auth0Error::Kind::httpError && error.statusCode() == 401)
            throw AccessRefused(error.errorDescription());
        failure = error.errorDescription();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    return std::nullopt;
}

} // namespace calmora
