/*
 * Keeps the JSON resource files in the support directory current by comparing their "version"
 * numbers. A file is replaced only by a higher version, whether it comes from a bundled copy or
 * from the server. The server path fetches a table of offered versions first and downloads a
 * file's content only when its entry is newer.
 */
#include "network/ResourceRefresh.h"

#include "platform/BackgroundThreads.h"
#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"
#include "records/JsonIntegers.h"

#include <filesystem>

namespace calmora {

// Missing, unreadable, malformed or unversioned files all count as version 0, so any positive
// version replaces them.
std::int64_t ResourceRefresh::resourceVersion(const std::string& path, bool stored)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return 0;
    auto text = stored ? platform::readStoredFile(path, error) : platform::readFile(path, error);
    if (!text) {
        HelperLog::log("Failed to get version from " + path + ": " + error.message());
        return 0;
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& parseError) {
        HelperLog::log("Failed to get version from " + path + ": " + parseError.what());
        return 0;
    }
    if (!json.is_object() || !json.contains("version"))
        return 0;
    return wholeNumber(json["version"]).value_or(0);
}

void ResourceRefresh::installBundledResource(const std::string& source, const std::string& destination)
{
    // The source is read first, so its log line (if any) comes first.
    const std::int64_t sourceVersion = resourceVersion(source, false);
    // Equal versions leave the destination untouched: stored 5 against bundled 5 or 4 writes
    // nothing, bundled 6 is installed.
    if (resourceVersion(destination) >= sourceVersion)
        return;
    std::error_code error;
    auto bytes = platform::readFile(source, error);
    if (bytes)
        platform::writeFileAtomically(destination, *bytes, error, BtConfig::kPrivateFileMode);
}

void ResourceRefresh::updateResource(const std::string& name, const ServerRequest::Dictionary& versions,
                                     ServerRequest& client)
{
    if (!versions.is_object())
        return;
    auto offered = versions.find(name);
    if (offered == versions.end() || !offered->is_number_integer())
        return;
    const auto offeredVersion = wholeNumber(*offered);
    if (!offeredVersion)
        return;
    const std::string path = BtConfig::appSupportDirectory() + "/" + name;
    // Checked before the download, so an up-to-date file costs no further request.
    if (resourceVersion(path) >= *offeredVersion)
        return;
    std::string bytes = client.fetchConfigValue(name);
    std::error_code error;
    if (!platform::writeFileAtomically(path, bytes, error, BtConfig::kPrivateFileMode))
        HelperLog::log("Failed to write " + path + ": " + error.message());
}

void ResourceRefresh::refreshFromServer(ServerRequest& client)
{
    // One try covers both files: an exception while updating websites.json also skips
    // blocklists.json in this run.
    try {
        auto versions = client.fetchConfig();
        updateResource("websites.json", versions, client);
        updateResource("blocklists.json", versions, client);
    } catch (const std::exception& error) {
        HelperLog::log(std::string("Failed to get config from server: ") + error.what());
    }
}

void ResourceRefresh::updateResourcesFromServer()
{
    // The task captures the client by value, as it may run after this method has returned.
    platform::backgroundThreads()->start([client = ServerRequest::shared()] { refreshFromServer(*client); });
}

} // namespace calmora
