// The desktop's automatic proxy configuration through gsettings (a private key file store), and the
// network service found from the route table.
#include "block/SystemProxyControl.h"

#include "DescriptorsUsedUp.h"

#include "platform/FakeSystemProxySettings.h"
#include "records/HelperLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace calmora;

namespace calmora::platform {
// Shown as its mode and address when a comparison fails.
void PrintTo(const ProxyMode& state, std::ostream* out)
{
    *out << state.mode << " " << state.autoconfigUrl;
}
} // namespace calmora::platform

namespace {

class GsettingsStore : public ::testing::Test {
protected:
    // What gsettings itself reads back for a key of the proxy schema.
    std::string read(const std::string& key)
    {
        const auto command = "gsettings get org.gnome.system.proxy " + key;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << command;
        if (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    test::TempHome home;
    test::ScopedEnv backend{"GSETTINGS_BACKEND", "keyfile"};
};

TEST_F(GsettingsStore, SetupPointsTheDesktopAtTheLocalPacFileAndUnsetSwitchesItOff)
{
    SystemProxyControl control;
    EXPECT_EQ(read("mode"), "'none'");

    control.setupProxy("eth0");
    EXPECT_EQ(read("mode"), "'auto'");
    EXPECT_EQ(read("autoconfig-url"), "'http://127.0.0.1:9463/html/current.pac'");

    // The person's own setting from before comes back: proxying off, no address.
    control.unsetProxy("eth0");
    EXPECT_EQ(read("mode"), "'none'");
    EXPECT_EQ(read("autoconfig-url"), "''");
}

TEST_F(GsettingsStore, ThePersonsOwnSettingComesBackWhenTheSessionEnds)
{
    // An address that needs quoting on its way through gsettings.
    const std::string own = "http://proxy.example/it's \\ ours.pac";
    platform::GsettingsProxySettings settings;
    ASSERT_EQ(settings.restore({"manual", own}), std::nullopt);
    std::string error;
    EXPECT_EQ(settings.current(error), (platform::ProxyMode{"manual", own})) << error;

    SystemProxyControl control;
    control.setupProxy("eth0");
    EXPECT_EQ(read("mode"), "'auto'");
    control.unsetProxy("eth0");
    EXPECT_EQ(settings.current(error), (platform::ProxyMode{"manual", own})) << error;
}

TEST_F(GsettingsStore, WithoutADefaultRouteTheDesktopIsPointedAtTheFileAllTheSame)
{
    // A laptop before its network is up: the setting is the desktop's, for whatever network comes up.
    const auto routes = home.home() / "route";
    test::writeFile(routes, "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n");
    SystemProxyControl control(std::make_shared<platform::GsettingsProxySettings>(), routes);
    for (const auto& service :
         {std::optional<std::string>(control.currentNetworkService()), std::optional<std::string>()}) {
        EXPECT_TRUE(control.setupProxy(service));
        EXPECT_EQ(read("mode"), "'auto'");
        EXPECT_EQ(read("autoconfig-url"), "'http://127.0.0.1:9463/html/current.pac'");
        control.unsetProxy(service);
        EXPECT_EQ(read("mode"), "'none'");
        EXPECT_EQ(read("autoconfig-url"), "''");
    }

    // A helper that ended meanwhile leaves the note; the next one puts the setting back.
    control.setupProxy("");
    EXPECT_EQ(SystemProxyControl::leftOverService(), "");
    SystemProxyControl().switchOffLeftOver();
    EXPECT_EQ(read("mode"), "'none'");
    EXPECT_EQ(SystemProxyControl::leftOverService(), std::nullopt);
}

// The person's setting, from before the session or chosen during it, is theirs to keep. Only the very
// address the session set is the session's: one at another local server's current.pac (another
// account's helper, say) is the person's own too.
TEST_F(GsettingsStore, ThePersonsOwnSettingIsTheirsToKeep)
{
    const platform::ProxyMode wpad{"auto", "http://wpad.example/proxy.pac"};
    const platform::ProxyMode elsewhere{"auto", SystemProxyControl::pacFileAddress(9464)};
    const auto ours = SystemProxyControl::pacFileAddress(9463);
    const auto inMode = [&](const std::string& mode) {
        return platform::ProxyMode{mode, ours};
    };
    enum class End { session, restartWithoutSession, restartResumingSession };
    struct Case {
        platform::ProxyMode own;                         // the person's before the session
        std::optional<platform::ProxyMode> setMeanwhile; // what the person sets while the session runs
        End end;
        platform::ProxyMode expected;
    };
    platform::GsettingsProxySettings settings;
    for (const auto& [own, setMeanwhile, end, expected] : {
             Case{wpad, inMode("none"), End::session, inMode("none")},
             Case{wpad, inMode("manual"), End::session, inMode("manual")},
             Case{wpad, inMode("none"), End::restartWithoutSession, inMode("none")},
             Case{wpad, inMode("manual"), End::restartWithoutSession, inMode("manual")},
             // Set ours again for the rest of the session; the person's latest choice comes back.
             Case{wpad, inMode("manual"), End::restartResumingSession, inMode("manual")},
             Case{wpad, elsewhere, End::session, elsewhere},
             Case{wpad, elsewhere, End::restartWithoutSession, elsewhere},
             // Left as the session set it: the noted setting comes back.
             Case{wpad, std::nullopt, End::session, wpad},
             Case{wpad, std::nullopt, End::restartResumingSession, wpad},
             Case{wpad, std::nullopt, End::restartWithoutSession, wpad},
             Case{elsewhere, std::nullopt, End::session, elsewhere},
             Case{elsewhere, std::nullopt, End::restartResumingSession, elsewhere},
             Case{elsewhere, std::nullopt, End::restartWithoutSession, elsewhere},
         }) {
        SCOPED_TRACE(own.autoconfigUrl + " / " +
                     (setMeanwhile ? setMeanwhile->mode + " " + setMeanwhile->autoconfigUrl
                                   : std::string("unchanged")) +
                     " / " + std::to_string(static_cast<int>(end)));
        ASSERT_EQ(settings.restore(own), std::nullopt);
        {
            SystemProxyControl session;
            ASSERT_TRUE(session.setupProxy("eth0"));
            if (setMeanwhile) {
                ASSERT_EQ(settings.restore(*setMeanwhile), std::nullopt);
            }
            if (end == End::session)
                session.unsetProxy("eth0");
        }
        if (end == End::restartWithoutSession) {
            SystemProxyControl().switchOffLeftOver();
        } else if (end == End::restartResumingSession) {
            SystemProxyControl resumed;
            ASSERT_TRUE(resumed.setupProxy("eth0"));
            EXPECT_EQ(read("mode"), "'auto'");
            resumed.unsetProxy("eth0");
        }
        std::string error;
        EXPECT_EQ(settings.current(error), expected) << error;
        EXPECT_EQ(SystemProxyControl::leftOverService(), std::nullopt);
    }
}

TEST(SystemProxyControl, AProgramThatCannotRunIsLoggedAndTheCallerGoesOn)
{
    test::TempHome home;
    HelperLog::resetForTesting();
    HelperLog::setup("helper");
    {
        test::ScopedEnv noPrograms("PATH", home.home().string());
        SystemProxyControl control;
        EXPECT_FALSE(control.setupProxy("eth0"));
        control.unsetProxy("eth0");
    }
    const auto log = test::readFile(*HelperLog::logFilePath());
    HelperLog::resetForTesting();
    EXPECT_NE(log.find(": Failed to setup proxy: cannot run gsettings: "), std::string::npos) << log;
    EXPECT_NE(log.find(": Failed to unset proxy: cannot run gsettings: "), std::string::npos) << log;
}

TEST(SystemProxyControl, AProxyLeftOnByAnEndedHelperIsSwitchedOffOnceAndOnlyOnce)
{
    test::TempHome home;
    const auto settings = std::make_shared<platform::FakeSystemProxySettings>();
    {
        SystemProxyControl ended(settings);
        ended.setupProxy("eth0");
    }
    EXPECT_EQ(SystemProxyControl::leftOverService(), "eth0");

    SystemProxyControl next(settings);
    settings->failSwitchOff("dconf is not answering");
    next.switchOffLeftOver();
    EXPECT_EQ(SystemProxyControl::leftOverService(), "eth0") << "kept until the switch-off worked";
    settings->failSwitchOff("");
    next.switchOffLeftOver();
    next.switchOffLeftOver();
    EXPECT_EQ(SystemProxyControl::leftOverService(), std::nullopt);
    EXPECT_EQ(settings->changes(),
              (std::vector<std::string>{"auto http://127.0.0.1:9463/html/current.pac", "restore none "}));

    // A session that ends normally leaves nothing to switch off.
    next.setupProxy("wlan0");
    next.unsetProxy("wlan0");
    EXPECT_EQ(SystemProxyControl::leftOverService(), std::nullopt);
}

TEST(SystemProxyControl, ThePersonsOwnSettingIsRestoredAtTheEndAndAfterAHelperThatEnded)
{
    test::TempHome home;
    const platform::ProxyMode own{"auto", "http://wpad.example/proxy.pac"};
    const auto settings = std::make_shared<platform::FakeSystemProxySettings>(own);
    const auto ours = "auto http://127.0.0.1:9463/html/current.pac";
    {
        SystemProxyControl session(settings);
        session.setupProxy("eth0");
        session.unsetProxy("eth0");
    }
    EXPECT_EQ(settings->state(), own);

    // The helper ends during a session; the next one resumes it (setting ours again, which is not the
    // person's) and then ends it, or finds no session and cleans up at start.
    for (const bool resumed : {true, false}) {
        SCOPED_TRACE(resumed ? "resumed" : "cleaned up at start");
        SystemProxyControl(settings).setupProxy("eth0");
        SystemProxyControl next(settings);
        if (resumed) {
            next.setupProxy("eth0");
            next.unsetProxy("eth0");
        } else {
            next.switchOffLeftOver();
        }
        EXPECT_EQ(settings->state(), own);
        EXPECT_EQ(SystemProxyControl::leftOverService(), std::nullopt);
    }
    EXPECT_EQ(settings->changes().back(), "restore auto http://wpad.example/proxy.pac");

    // A note left by an older helper names only the service: proxying is switched off.
    test::writeFile(home.baseFolder() / "proxyService", "eth0");
    settings->setAutomaticProxy("http://127.0.0.1:9463/html/current.pac");
    SystemProxyControl(settings).switchOffLeftOver();
    EXPECT_EQ(settings->changes().back(), "none");
    const auto changes = settings->changes();
    EXPECT_EQ(std::count(changes.begin(), changes.end(), ours), 5);
}

// The note cannot be read for a while (no descriptor left). Without it the person's own setting is not
// known: the setting is neither switched off nor taken as the person's, and the note stays, until it can
// be read; then the person's setting comes back.
TEST(SystemProxyControl, ANoteThatCannotBeReadForAWhileLeavesTheSettingUntilItCanBe)
{
    test::TempHome home;
    const platform::ProxyMode own{"manual", "http://wpad.example/proxy.pac"};
    const auto settings = std::make_shared<platform::FakeSystemProxySettings>(own);
    SystemProxyControl control(settings);
    ASSERT_TRUE(control.setupProxy("eth0"));
    const auto ours = settings->state();
    const auto note = home.baseFolder() / "proxyService";
    const auto noted = test::readFile(note);
    {
        test::DescriptorsUsedUp descriptors;
        control.unsetProxy("eth0");
        control.switchOffLeftOver();
        EXPECT_EQ(settings->state(), ours);
        EXPECT_FALSE(control.setupProxy("eth0")) << "the note it would replace may hold the person's own";
    }
    ASSERT_TRUE(std::filesystem::exists(note));
    EXPECT_EQ(test::readFile(note), noted);

    control.switchOffLeftOver();
    EXPECT_EQ(settings->state(), own);
    EXPECT_FALSE(std::filesystem::exists(note));
}

TEST(SystemProxyControl, ASettingChangedOnlyInPartBySetupIsPutBackWhole)
{
    test::TempHome home;
    const platform::ProxyMode own{"manual", "http://wpad.example/proxy.pac"};
    const auto settings = std::make_shared<platform::FakeSystemProxySettings>(own);
    SystemProxyControl control(settings);
    control.setupProxy("eth0");
    // The address was set, the mode not: still the session's doing, not the person's.
    settings->restore({"manual", SystemProxyControl::pacFileAddress(9463)});
    control.unsetProxy("eth0");
    EXPECT_EQ(settings->state(), own);
}

TEST(SystemProxyControl, PointsOnlyAtALocalServerTheHelperHolds)
{
    test::TempHome home;
    HelperLog::resetForTesting();
    HelperLog::setup("helper");
    const auto settings = std::make_shared<platform::FakeSystemProxySettings>();
    int port = 0;
    SystemProxyControl control(settings, "/proc/net/route", [&] { return port; });
    control.setupProxy("eth0");
    EXPECT_TRUE(settings->changes().empty());
    EXPECT_EQ(SystemProxyControl::leftOverService(), std::nullopt);
    EXPECT_NE(test::readFile(*HelperLog::logFilePath())
                  .find("Failed to setup proxy: the local server is not running"),
              std::string::npos);
    HelperLog::resetForTesting();

    port = 40123;
    control.setupProxy("eth0");
    EXPECT_EQ(settings->changes(), std::vector<std::string>{"auto http://127.0.0.1:40123/html/current.pac"});
}

TEST(SystemProxyControl, TheServiceIsTheInterfaceOfTheBestDefaultRoute)
{
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    struct Case {
        std::string rows;
        std::string expected;
    };
    const Case cases[] = {
        {"eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
         "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         "eth0"},
        {"wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "eth0"},
        {"docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n", ""},
        {"eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", ""}, // not up
        {"garbage line\n", ""},
        {"", ""},
    };
    test::TempDir folder;
    const auto table = folder.path() / "route";
    for (const auto& c : cases) {
        test::writeFile(table, header + c.rows);
        SystemProxyControl control(std::make_shared<platform::FakeSystemProxySettings>(), table);
        EXPECT_EQ(control.currentNetworkService(), c.expected) << c.rows;
    }
    SystemProxyControl missing(std::make_shared<platform::FakeSystemProxySettings>(), folder.path() / "none");
    EXPECT_EQ(missing.currentNetworkService(), "");
}

} // namespace
