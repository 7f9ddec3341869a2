#pragma once

#include "values/Blocklist.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calmora {

// The website side of one running session, as the session executor drives it. The executor makes
// one per session (through BlockEngineServices) with the session's blocklist and exception list.
class WebsiteBlocking {
public:
    virtual ~WebsiteBlocking() = default;

    // Called on every tick with the supported browsers the application check found running (nullopt
    // when no application check ran). Must return at once: any slow work goes to the blocker's own
    // thread.
    virtual void check(const std::optional<std::vector<std::string>>& browsers) = 0;
    // A blocklist reload during the session: the blocked and excepted hosts become those of these lists.
    virtual void updateLists(const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist) = 0;
    // Writes the proxy auto-configuration file for the current lists, at the start of a session in
    // proxy mode. False when it could not be written (the caller goes on all the same).
    virtual bool writePacFile() = 0;
};

// Blocks nothing: used until a real website blocker is plugged in, and by tests of the executor.
class NoWebsiteBlocking final : public WebsiteBlocking {
public:
    void check(const std::optional<std::vector<std::string>>&) override {}
    void updateLists(const BlocklistPtr&, const BlocklistPtr&) override {}
    bool writePacFile() override { return false; }
};

} // namespace calmora
