#include "NetworkTestSupport.h"

#include "network/ResourceRefresh.h"

using namespace calmora;
using namespace calmora::test;

namespace {

// The version goes in raw, so the caller's text decides its JSON type: 7 gives a number, "\"7\"" a
// text and 7.5 a fraction.
std::string versioned(const std::string& version, const std::string& marker)
{
    return R"({"version": )" + version + R"(, "marker": ")" + marker + R"("})";
}

TEST(ResourceVersion, ReadsIntegralVersionsOnly)
{
    TempDir dir;
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {versioned("7", ""), 7},
        {versioned("\"7\"", ""), 0},
        {versioned("7.5", ""), 0},
        {R"({"name": "x"})", 0},
        {"[1]", 0},
        {"not json", 0},
    };
    for (const auto& [content, version] : cases) {
        writeFile(dir.path() / "file.json", content);
        EXPECT_EQ(ResourceRefresh::resourceVersion((dir.path() / "file.json").string()), version) << content;
    }
    // A file that is not there reads as 0 too, the same as one without a usable version.
    EXPECT_EQ(ResourceRefresh::resourceVersion((dir.path() / "missing.json").string()), 0);
}

TEST(InstallBundledResource, ReplacesOnlyWithAStrictlyHigherVersion)
{
    struct Case {
        const char* name;
        std::optional<std::string> installed; // nothing: no copy yet
        std::string bundled;
        bool replaced;
    };
    // A missing copy and a missing version both read as 0, and 0 does not beat 0: a first bundle
    // of version 1 is installed, one without a version is not.
    const std::vector<Case> cases = {
        {"first install", std::nullopt, versioned("1", "bundle"), true},
        {"bundle without version", std::nullopt, R"({"marker": "bundle"})", false},
        {"version as text", versioned("1", "old"), versioned("\"9\"", "bundle"), false},
        {"equal", versioned("3", "old"), versioned("3", "bundle"), false},
        {"higher", versioned("3", "old"), versioned("4", "bundle"), true},
        {"lower", versioned("5", "old"), versioned("4", "bundle"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto source = dir.path() / "bundle.json";
        auto destination = dir.path() / "websites.json";
        writeFile(source, c.bundled);
        if (c.installed)
            writeFile(destination, *c.installed);
        ResourceRefresh::installBundledResource(source.string(), destination.string());
        // A bundle that is turned down must leave things as they were: the old text where a copy
        // existed, no file where there was none.
        if (c.replaced)
            EXPECT_EQ(readFile(destination), c.bundled);
        else if (c.installed)
            EXPECT_EQ(readFile(destination), *c.installed);
        else
            EXPECT_FALSE(std::filesystem::exists(destination));
    }
}

class ServerResourceRefresh : public StandinTest {
protected:
    std::filesystem::path local(const std::string& name) { return home.baseFolder() / name; }
    // Counts over the whole test, since nothing here clears the request log between two refreshes.
    std::size_t downloads() { return requestsTo("/config/fetch").size(); }
};

TEST_F(ServerResourceRefresh, DownloadsOnlyHigherVersions)
{
    writeFile(local("websites.json"), versioned("4", "local"));
    writeFile(local("blocklists.json"), versioned("6", "local"));
    standin->putResource("websites.json", versioned("5", "server"));   // higher: replaced
    standin->putResource("blocklists.json", versioned("6", "server")); // equal: kept
    ResourceRefresh::refreshFromServer(client);
    EXPECT_EQ(readFile(local("websites.json")), versioned("5", "server"));
    EXPECT_EQ(readFile(local("blocklists.json")), versioned("6", "local"));
    // Two files were offered but one was fetched: the equal version 6 is ruled out by the version
    // table, before any download.
    EXPECT_EQ(downloads(), 1u);

    standin->putResource("websites.json", versioned("2", "server")); // lower: kept
    ResourceRefresh::refreshFromServer(client);
    EXPECT_EQ(readFile(local("websites.json")), versioned("5", "server"));
    EXPECT_EQ(downloads(), 1u);
}

TEST_F(ServerResourceRefresh, AFailedDownloadEndsTheRefresh)
{
    writeFile(local("websites.json"), versioned("1", "local"));
    standin->putResource("websites.json", versioned("5", "server"));
    standin->putResource("blocklists.json", versioned("5", "server"));
    // A scripted reply answers one request, so a second download would have succeeded. That
    // blocklists.json is still missing at the end shows that none was tried after the 500.
    standin->scriptReply("GET", "/config/fetch", 500, "");
    testing::internal::CaptureStdout();
    ResourceRefresh::refreshFromServer(client);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Failed to get config from server: Http code 500"), std::string::npos) << printed;
    EXPECT_EQ(readFile(local("websites.json")), versioned("1", "local"));
    EXPECT_FALSE(std::filesystem::exists(local("blocklists.json")));
}

TEST_F(ServerResourceRefresh, TableValuesThatAreNotIntegersOfferNothing)
{
    // There are no local copies here, so a value read as 5 would beat their 0 and show up as a
    // download.
    standin->scriptReply("GET", "/config", 200, R"({"websites.json": 5.5, "blocklists.json": "5"})");
    ResourceRefresh::refreshFromServer(client);
    EXPECT_EQ(downloads(), 0u);
}

} // namespace
