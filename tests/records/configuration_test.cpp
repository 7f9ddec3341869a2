/*
 * Tests how settings are loaded from config.json, saved back and shared between threads. load
 * reads the file afresh and falls back to the defaults if it is missing or has any bad member.
 * shared hands out copies of one process-wide instance, loaded at first use, and update changes
 * that instance. Only save and updateAndSave write to disk.
 */
#include "records/Configuration.h"

#include "platform/DateFormats.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace calmora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::readFile;
using test::TempHome;
using test::writeFile;

class ConfigurationTest : public ::testing::Test {
protected:
    // home is a member, so it is ready before this body runs. save does not create the base
    // folder, so it is made here. Clearing the shared instance makes the next shared() read this
    // test's file.
    ConfigurationTest()
    {
        fs::create_directories(home.baseFolder());
        Configuration::setShared(nullptr);
    }
    // Runs before home is destroyed, so that no instance loaded from this folder is left for a
    // later test.
    ~ConfigurationTest() override { Configuration::setShared(nullptr); }

    fs::path configFile() const { return home.baseFolder() / "config.json"; }

    // Expected both for a missing file and for one that was rejected.
    static void expectDefaults(const Configuration& configuration)
    {
        EXPECT_EQ(configuration.language, "en-US");
        EXPECT_FALSE(configuration.enableProxy);
        EXPECT_EQ(configuration.redirectMethod, Configuration::RedirectMethod::localServer);
        EXPECT_EQ(configuration.localServerPort, 9463);
        EXPECT_EQ(configuration.redirectUrl, "");
        EXPECT_FALSE(configuration.runningSession);
    }

    TempHome home;
};

TEST_F(ConfigurationTest, MissingFileGivesDefaultsAndCreatesNothing)
{
    testing::internal::CaptureStdout();
    expectDefaults(Configuration::load());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(configFile()));
}

TEST_F(ConfigurationTest, SaveThenLoadKeepsSettingsAndTheRunningSession)
{
    Configuration configuration;
    configuration.language = "zh-Hans";
    configuration.enableProxy = true;
    configuration.redirectMethod = Configuration::RedirectMethod::remoteServer;
    configuration.localServerPort = 8080;
    configuration.redirectUrl = "https://example.com/blocked";
    auto session = std::make_shared<BlockSession>();
    session->startTime = *platform::fromReferenceSeconds(700000000);
    session->endTime = *platform::fromReferenceSeconds(700003600.5);
    session->mode = "Work";
    // The configuration holds the same session object, not a copy, so the later change to its
    // counter reaches the second save without another assignment.
    configuration.runningSession = session;
    configuration.save();

    session->numTimesBlockingApp = 7; // the saved file holds the counters at the time of each save
    configuration.save();

    const json stored = json::parse(readFile(configFile()));
    EXPECT_EQ(stored["runningSession"]["numTimesBlockingApp"], 7);
    EXPECT_EQ(stored["redirectMethod"], "remoteServer");

    const Configuration loaded = Configuration::load();
    // The loaded session is a separate object, so the encoded forms are compared instead of the
    // pointers.
    EXPECT_EQ(loaded.encode(), configuration.encode());
    ASSERT_TRUE(loaded.runningSession);
    EXPECT_EQ(loaded.runningSession->sessionId, session->sessionId);
    EXPECT_EQ(loaded.runningSession->endTime, session->endTime);

    configuration.runningSession.reset();
    configuration.save();
    EXPECT_FALSE(json::parse(readFile(configFile())).contains("runningSession"));
}

TEST_F(ConfigurationTest, UnknownMembersAreIgnoredAndDroppedAtTheNextSave)
{
    writeFile(configFile(),
              R"({"language":"zh-Hans","enableProxy":true,"redirectMethod":"file",)"
              R"("localServerPort":9463,"redirectUrl":"","runningSession":null,"theme":"dark"})");
    const Configuration loaded = Configuration::load();
    EXPECT_EQ(loaded.language, "zh-Hans");
    EXPECT_TRUE(loaded.enableProxy);
    EXPECT_EQ(loaded.redirectMethod, Configuration::RedirectMethod::file);
    EXPECT_FALSE(loaded.runningSession);
    loaded.save();
    const json stored = json::parse(readFile(configFile()));
    EXPECT_FALSE(stored.contains("theme"));
    // The five settings are left: the unknown theme is gone, and a session that was null in the
    // file is omitted when written.
    EXPECT_EQ(stored.size(), 5u);
}

TEST_F(ConfigurationTest, OneBadMemberDisregardsTheWholeFile)
{
    // These values all differ from the defaults, so a load that kept the good members of a broken
    // file would be noticed.
    const json valid = {{"language", "zh-Hans"},
                        {"enableProxy", true},
                        {"redirectMethod", "file"},
                        {"localServerPort", 1},
                        {"redirectUrl", "u"}};
    std::vector<std::string> files = {R"({"language":"zh-Hans"})", "not json", "[]", ""};
    // A list of pairs, not a map, since localServerPort appears twice: once as text and once as
    // the largest unsigned 64-bit number, which no signed 64-bit type holds. Null is refused for
    // redirectUrl although runningSession may be null. An incomplete session spoils the whole
    // file.
    for (const auto& [key, value] : std::vector<std::pair<std::string, json>>{
             {"redirectMethod", "ftp"},
             {"enableProxy", "true"},
             {"localServerPort", "9463"},
             {"localServerPort", 18446744073709551615ull},
             {"redirectUrl", nullptr},
             {"runningSession", json{{"sessionId", "S"}}},
         }) {
        json broken = valid;
        broken[key] = value;
        files.push_back(broken.dump());
    }
    for (const std::string& contents : files) {
        writeFile(configFile(), contents);
        testing::internal::CaptureStdout();
        expectDefaults(Configuration::load());
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Failed to decode config from json: ", 0), 0u)
            << contents;
        EXPECT_EQ(readFile(configFile()), contents); // left untouched
    }
}

TEST_F(ConfigurationTest, FailedSaveIsLoggedAndKeepsNothingHalfWritten)
{
    // With the folder gone there is nowhere to write. save must log this and return, not throw.
    fs::remove_all(home.baseFolder());
    testing::internal::CaptureStdout();
    Configuration().save();
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Failed to encode config to json: ", 0), 0u);
    EXPECT_FALSE(fs::exists(home.baseFolder())); // the base folder is not created here
}

TEST_F(ConfigurationTest, SharedInstanceLoadsOnceAndSerialisesChanges)
{
    // The file has to be in place before the first call to shared(), which is the one that loads
    // it.
    writeFile(configFile(), R"({"language":"zh-Hans","enableProxy":false,"redirectMethod":"localServer",)"
                            R"("localServerPort":9463,"redirectUrl":""})");
    EXPECT_EQ(Configuration::shared().language, "zh-Hans");
    writeFile(configFile(), "{}"); // not reloaded while the process runs
    EXPECT_EQ(Configuration::shared().language, "zh-Hans");

    const auto session = std::make_shared<BlockSession>();
    // The instance keeps this very pointer, so the ticks made by the threads can be read from
    // session at the end.
    Configuration::update([&](Configuration& c) { c.runningSession = session; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                Configuration::update([](Configuration& c) { ++c.runningSession->numTimesBlockWebsite; });
                // A copy taken meanwhile is whole and stays as it was taken.
                const Configuration copy = Configuration::shared();
                // Other threads go on ticking between this read and the comparison below. It holds
                // only if shared() copies the session itself; a copied pointer would show their
                // increments.
                const auto counted = copy.runningSession->numTimesBlockWebsite;
                Configuration::update([](Configuration& c) { c.enableProxy = !c.enableProxy; });
                EXPECT_EQ(copy.runningSession->numTimesBlockWebsite, counted);
            }
        });
    // After joining, the counter can be read without the lock. Four threads with 500 ticks each
    // make 2000, and a lost update would leave less.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(session->numTimesBlockWebsite, 2000); // the very session object was ticked
    EXPECT_EQ(Configuration::shared().runningSession->numTimesBlockWebsite, 2000);
}

TEST_F(ConfigurationTest, UpdateAndSaveWritesTheChangedSettings)
{
    Configuration::updateAndSave([](Configuration& c) { c.language = "zh-Hans"; });
    // load() checks what reached the disk and shared() what is in memory, so both are needed to
    // show that the change was applied and saved.
    EXPECT_EQ(Configuration::load().language, "zh-Hans");
    EXPECT_EQ(Configuration::shared().language, "zh-Hans");
}

} // namespace
} // namespace calmora
