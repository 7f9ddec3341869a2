// calmora-standin: the stand-in identity service and web API on 127.0.0.1.
//
//   calmora-standin --data FILE [--web-port N] [--identity-port N] [--resources DIR]
//                   [--user EMAIL:PASSWORD] [--write-service-json FILE]
//
// --resources offers every *.json file of DIR with an integer "version" at GET /config and /config/fetch.
// --user creates an account when the address has none yet; with --resources holding the shipped
// "blocklists.json", a new account starts with the blocklists "Work" and "Social" made from it.
// --write-service-json writes the settings file that points the program at this service (for the run
// command: the base folder's service.json).
#include "StandinService.h"

#include "platform/DateFormats.h"
#include "platform/Files.h"
#include "values/Blocklist.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// The test account's own blocklists, made from built-in ones of the shipped catalogue under names of
// their own, so that a session started by name hides applications and redirects tabs at once. Their
// time lies in the past: the person's own edits win.
void seedSampleBlocklists(calmora::standin::StandinService& service, const std::string& userId,
                          const std::filesystem::path& resources)
{
    std::error_code error;
    const auto catalogue = calmora::platform::readFile(resources / "blocklists.json", error);
    if (!catalogue)
        return;
    struct Sample {
        const char* builtinUuid;
        const char* uuid;
        const char* name;
    };
    const Sample samples[] = {
        {"F3A1C7E2-5B64-4D0E-9A8F-1C2D3E4F5A07", "5A3E0B1C-7D2F-4E8A-9B6C-0D1E2F3A4B01", "Work"},
        {"F3A1C7E2-5B64-4D0E-9A8F-1C2D3E4F5A01", "5A3E0B1C-7D2F-4E8A-9B6C-0D1E2F3A4B02", "Social"},
    };
    for (const auto& sample : samples) {
        auto blocklist = calmora::Blocklist::fromBuiltinJson(sample.builtinUuid, *catalogue);
        if (blocklist->name.empty())
            continue;
        blocklist->uuid = sample.uuid;
        blocklist->name = sample.name;
        blocklist->updateTime = *calmora::platform::fromInternetDateTime("2024-01-01T00:00:00Z");
        service.putBlocklist(userId, *blocklist);
    }
}

int usage()
{
    std::cerr << "usage: calmora-standin --data FILE [--web-port N] [--identity-port N] [--resources DIR]\n"
                 "                       [--user EMAIL:PASSWORD] [--write-service-json FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace calmora::standin;
    StandinOptions options;
    std::optional<std::filesystem::path> resources;
    std::optional<std::filesystem::path> serviceJsonPath;
    std::vector<std::string> users;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        try {
            if (arg == "--data")
                options.dataFile = value;
            else if (arg == "--web-port")
                options.webPort = std::stoi(value);
            else if (arg == "--identity-port")
                options.identityPort = std::stoi(value);
            else if (arg == "--resources")
                resources = value;
            else if (arg == "--user")
                users.push_back(value);
            else if (arg == "--write-service-json")
                serviceJsonPath = value;
            else
                return usage();
        } catch (const std::exception&) {
            return usage();
        }
    }
    if (options.dataFile.empty())
        return usage();

    try {
        StandinService service(options);
        if (resources) {
            for (const auto& entry : std::filesystem::directory_iterator(*resources)) {
                if (entry.path().extension() != ".json")
                    continue;
                // Only versioned files are resources; a settings file beside them is not offered.
                std::error_code readError;
                const auto bytes = calmora::platform::readFile(entry.path(), readError);
                if (!bytes)
                    continue;
                auto parsed = nlohmann::json::parse(*bytes, nullptr, false);
                if (parsed.is_object() && parsed.contains("version") && parsed["version"].is_number_integer())
                    service.putResource(entry.path().filename().string(), *bytes);
            }
        }
        for (const auto& user : users) {
            auto colon = user.find(':');
            if (colon == std::string::npos)
                return usage();
            try {
                const auto userId = service.createUser(user.substr(0, colon), user.substr(colon + 1));
                if (resources)
                    seedSampleBlocklists(service, userId, *resources);
            } catch (const std::runtime_error&) {
                // The account exists from an earlier run.
            }
        }
        // Before anything tells that it serves: whoever reads that may ask it to end at once.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        service.start();
        if (serviceJsonPath) {
            std::filesystem::create_directories(serviceJsonPath->parent_path());
            std::error_code error;
            if (!calmora::platform::writeFileAtomically(*serviceJsonPath, service.serviceJson() + "\n",
                                                        error))
                throw std::runtime_error("cannot write " + serviceJsonPath->string() + ": " +
                                         error.message());
        }
        std::cout << "stand-in web API on " << service.webBase() << ", identity service on "
                  << service.identityBase() << std::endl;
        while (!g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        service.stop();
    } catch (const std::exception& error) {
        std::cerr << "calmora-standin: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
