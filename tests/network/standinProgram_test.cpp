// The stand-in program as the run command starts it: one command, its ports and data file from the
// command line, and a service.json that points the client at it.
#include "network/ServerRequest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace calmora;
using namespace calmora::test;

namespace {

TEST(StandinProgram, StartsFromOneCommandAndServesTheClient)
{
    const std::filesystem::path program =
        std::filesystem::path(CALMORA_BINARY_DIR) / "tools/standin/calmora-standin";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the calmora-standin target first";
    TempDir dir;
    writeFile(dir.path() / "resources/websites.json", R"({"version": 9})");
    const auto serviceJson = dir.path() / "base/service.json";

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
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    for (int waited = 0; waited < 200 && !std::filesystem::exists(serviceJson); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(serviceJson));

    ServerRequest client(ServiceSettings::load(std::nullopt, serviceJson));
    EXPECT_EQ(client.fetchConfig(), nlohmann::json::parse(R"({"websites.json": 9})"));
    EXPECT_FALSE(client.login("ada@example.com", "Secret-123").accessToken().empty());

    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
