// The stand-in program as the run command starts it: one command, its ports and data file from the
// command line, and a service.json that points the client at it.
#include "StandinHarness.h"
#include "network/ServerRequest.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "values/Blocklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It hands the test's own environment on to the
// child.
extern char** environ;

using namespace calmora;
using namespace calmora::test;

namespace {

// Runs the built program as a separate process, so the command line, the settings file it writes
// and its shutdown are tested along with the replies.
TEST(StandinProgram, StartsFromOneCommandAndServesTheClient)
{
    const std::filesystem::path program =
        std::filesystem::path(CALMORA_BINARY_DIR) / "tools/standin/calmora-standin";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the calmora-standin target first";
    TempDir dir;
    // This also makes the resources folder, which copy_file below needs: it creates no folders
    // itself.
    writeFile(dir.path() / "resources/websites.json", R"({"version": 9})");
    std::filesystem::copy_file(std::filesystem::path(CALMORA_TEST_SOURCE_DIR) /
                                   "../../resources/blocklists.json",
                               dir.path() / "resources/blocklists.json");
    const auto serviceJson = dir.path() / "base/service.json";

    // Port 0 lets the system pick a free port, so parallel runs do not clash; the client learns
    // the picked ports from the service.json named last.
    std::vector<std::string> args = {program.string(),
                                     "--data",
                                     (dir.path() / "standin.db").string(),
                                     "--web-port",
                                     "0",
                                     "--identity-port",
                                     "0",
                                     "--resources",
                                     (dir.path() / "resources").string(),
                                     "--user",
                                     "ada@example.com:Secret-123",
                                     "--write-service-json",
                                     serviceJson.string()};
    // The pointers lead into the strings of `args`, which must stay unchanged until the program is
    // started. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // The child starts in its own time; the settings file appearing is the sign that the client
    // can be pointed at it.
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(serviceJson); }));

    // No shipped file is given, so every setting comes from what the program wrote.
    ServerRequest client(ServiceSettings::load(std::nullopt, serviceJson));
    const auto versions = client.fetchConfig();
    EXPECT_EQ(versions.value("websites.json", 0), 9);
    const auto token = client.login("ada@example.com", "Secret-123").accessToken();
    EXPECT_FALSE(token.empty());

    // The test account starts with blocklists of its own, made from the shipped catalogue, that the
    // client reads: "Work" hides whole application categories and blocks video sites.
    std::map<std::string, BlocklistPtr> lists;
    for (const auto& blocklist : client.fetchBlocklists(token, std::nullopt))
        lists[blocklist->name] = blocklist;
    ASSERT_EQ(lists.size(), 2u);
    // Checked before the lookup below, because operator[] would add a null pointer for a missing
    // name and the next line would dereference it.
    ASSERT_TRUE(lists.count("Work") && lists.count("Social"));
    const auto& work = *lists["Work"];
    EXPECT_FALSE(work.blockedAppCategories.empty());
    EXPECT_TRUE(std::any_of(work.blockedWebsiteCategories.begin(), work.blockedWebsiteCategories.end(),
                            [](const WebsiteCategoryPtr& category) { return category->name == "Video"; }));

    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A process ended by the signal itself would not count as exited, so this shows that the
    // program catches SIGTERM and shuts down in order.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(StandinProgram, RefusesAPortThatIsTaken)
{
    standin::StandinHarness running;
    for (const bool web : {true, false}) {
        standin::StandinOptions options;
        TempDir dir;
        // The conditional picks which member is assigned: each round makes one port clash and
        // leaves the other at its default.
        options.dataFile = dir.path() / "second.db";
        (web ? options.webPort : options.identityPort) = web ? running->webPort() : running->identityPort();
        standin::StandinService second(options);
        try {
            second.start();
            ADD_FAILURE() << "a second stand-in started on a port in use";
        } catch (const std::runtime_error& error) {
            // Other start failures may throw the same type, so the text has to name the port as
            // the reason.
            EXPECT_NE(std::string(error.what()).find("the port is taken"), std::string::npos) << error.what();
        }
    }
}

} // namespace
