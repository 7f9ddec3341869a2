// The desktop's automatic proxy configuration through gsettings (a private key file store), and the
// network service found from the route table.
#include "block/SystemProxyControl.h"

#include "platform/FakeSystemProxySettings.h"
#include "records/HelperLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace calmora;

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

    control.unsetProxy("eth0");
    EXPECT_EQ(read("mode"), "'none'");
    EXPECT_EQ(read("autoconfig-url"), "'http://127.0.0.1:9463/html/current.pac'") << "only the state changes";
}

TEST_F(GsettingsStore, WithoutAServiceNothingChanges)
{
    SystemProxyControl control;
    control.setupProxy(std::nullopt);
    control.setupProxy("");
    EXPECT_EQ(read("mode"), "'none'");
    EXPECT_EQ(read("autoconfig-url"), "''");
}

TEST(SystemProxyControl, AProgramThatCannotRunIsLoggedAndTheCallerGoesOn)
{
    test::TempHome home;
    HelperLog::resetForTesting();
    HelperLog::setup("helper");
    {
        test::ScopedEnv noPrograms("PATH", home.home().string());
        SystemProxyControl control;
        control.setupProxy("eth0");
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
              (std::vector<std::string>{"auto http://127.0.0.1:9463/html/current.pac", "none"}));

    // A session that ends normally leaves nothing to switch off.
    next.setupProxy("wlan0");
    next.unsetProxy("wlan0");
    EXPECT_EQ(SystemProxyControl::leftOverService(), std::nullopt);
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
