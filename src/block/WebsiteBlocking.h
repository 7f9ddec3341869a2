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
    // The session is the running one in "config.json" now: what was blocked while it started counts into
    // it, and is saved, at once rather than at the next check, so that a helper killed meanwhile loses
    // none of it.
    virtual void sessionStored() {}
    // The session ends: its tabs are watched no more and their loads no longer held, so that nothing of
    // it stands in the next session's way or counts into it (a check under way still ends on its own).
    virtual void sessionEnded() {}
    // Waits until the checks queued or under way have ended (each waits on a browser within short
    // bounds), so that once its owner lets it go nothing of the blocker runs on: the helper's end, after
    // which no thread may touch what the process tears down.
    virtual void finishChecks() {}
};

// Blocks nothing: used until a real website blocker is plugged in, and by tests of the executor.
class NoWebsiteBlocking final : public WebsiteBlocking {
public:
    void check(const std::optional<std::vector<std::string>>&) override {}
    void updateLists(const BlocklistPtr&, const BlocklistPtr&) override {}
    bool writePacFile() override { return false; }
};

} // namespace calmora
