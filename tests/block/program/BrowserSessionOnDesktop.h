#pragma once

// A website session on a desktop of the test's own, as the helper runs one: the blocked page of its
// local server, the real block engine and window control, and a blocked host of this run's own.

// Before X11's headers, whose macros (Success, None) are names in the HTTP library it includes.
#include "../HeadlessChromium.h"
// clang-format off
#include "../QuietRunner.h"
#include "block/BlockEngineServices.h"
#include "block/BlockExecutorContainer.h"
#include "block/LocalFileServer.h"
#include "platform/FakeSystemProxySettings.h"
#include "platform/desktop/X11WindowControl.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "records/User.h"
#include "support/XDesktop.h"
// clang-format on

#include <memory>
#include <string>
#include <unistd.h>

namespace calmora::test {

class BrowserSessionOnDesktopTest : public XDesktopTest {
protected:
    void SetUp() override
    {
        XDesktopTest::SetUp();
        Configuration::setShared(nullptr);
        HelperLog::resetForTesting();
        HelperLog::setup("helper");
        Configuration::update([](Configuration& settings) {
            settings.redirectMethod = Configuration::RedirectMethod::localServer;
        });
        User::setCurrent(std::make_shared<User>("auth0|ada"));
    }
    void TearDown() override
    {
        User::setCurrent(nullptr);
        Configuration::setShared(nullptr);
        HelperLog::resetForTesting();
    }

    // The runner as the helper makes it, its blocked page served by `server`.
    static BlockExecutorContainer::Environment environmentServing(std::shared_ptr<LocalFileServer> server)
    {
        auto environment = quietRunnerEnvironment();
        environment.executor.services =
            blockEngineServices(std::move(server), std::make_shared<platform::FakeSystemProxySettings>());
        environment.executor.services.windows = std::make_shared<platform::X11WindowControl>(
            [](const std::string& line) { HelperLog::log(line); });
        return environment;
    }

    // A session that blocks `blockedHost` and excepts nothing.
    BlockSessionPtr sessionBlockingTheHost() const
    {
        auto session = focusSession(std::make_shared<Blocklist>("focus", "Focus"));
        session->blocklist->customWebsites = {blockedHost};
        session->exceptionlist = std::make_shared<Blocklist>("exceptionlist", "");
        return session;
    }

    // The blocker acts on every browser of the machine: a host of this run's own keeps it away from the
    // tabs of other tests running meanwhile, and theirs from it.
    const std::string blockedHost = "blocked-" + std::to_string(::getpid()) + ".localhost";
};

} // namespace calmora::test
