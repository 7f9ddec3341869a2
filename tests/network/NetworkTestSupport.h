#pragma once

// Shared set-up of the web client tests: a temporary home and the stand-in service, with the base
// folder's service.json pointing at it.

#include "StandinHarness.h"
#include "network/ServerRequest.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace calmora::test {

class StandinTest : public ::testing::Test {
protected:
    ServiceSettings standinSettings()
    {
        return ServiceSettings::load(std::nullopt, home.baseFolder() / "service.json");
    }

    // A GET of `path` on the service's web API, with no headers of its own.
    HttpRequest webRequest(const std::string& path)
    {
        HttpRequest request;
        request.url = standin->webBase() + path;
        return request;
    }

    // The requests the service received on `path`.
    std::vector<standin::RecordedRequest> requestsTo(const std::string& path)
    {
        std::vector<standin::RecordedRequest> found;
        for (auto& request : standin->requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    TempHome home;
    standin::StandinHarness standin;
    bool serviceJsonWritten = (standin.writeServiceJson(home.baseFolder()), true);
    ServerRequest client{standinSettings()};
};

// Runs `call`, expecting an Auth0Error, and returns it.
template <typename Call>
Auth0Error expectAuth0Error(Call&& call)
{
    try {
        call();
    } catch (const Auth0Error& error) {
        return error;
    }
    ADD_FAILURE() << "no Auth0Error was thrown";
    return Auth0Error::unexpected("<none thrown>");
}

// A tiny valid PNG signature followed by filler, enough for the image checks.
inline std::string pngBytes()
{
    return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\x01');
}

} // namespace calmora::test
