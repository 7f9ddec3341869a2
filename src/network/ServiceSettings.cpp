/*
 * Builds the service settings in layers: the defaults of ServiceSettings, then the file shipped in
 * the bundle, then the one in the base folder. Each file may set just some of the values, and the
 * later layer wins. A missing file is passed over silently, an unreadable one with a printed line.
 */
#include "network/ServiceSettings.h"

#include "platform/BundleLocator.h"
#include "platform/Files.h"
#include "records/BtConfig.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace calmora {

namespace {

// `stored`: a file of the base folder, read as the programs read every file they keep; the shipped
// one belongs to whoever installed the program.
void applyFile(const std::filesystem::path& file, bool stored, ServiceSettings& settings)
{
    std::error_code error;
    // With the error argument a failed check does not throw; it counts as a missing file.
    if (!std::filesystem::exists(file, error))
        return;
    auto text = stored ? platform::readStoredFile(file, error) : platform::readFile(file, error);
    // Parsing without exceptions: bad JSON gives a discarded value and an unread file gives null,
    // so one is_object check catches both.
    nlohmann::json json = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!json.is_object()) {
        std::cout << "Ignoring unreadable service settings " << file.string() << std::endl;
        return;
    }
    // A missing or non-text member keeps the earlier layer's value, but an empty text replaces it.
    auto take = [&json](const char* key, std::string& target) {
        if (auto it = json.find(key); it != json.end() && it->is_string())
            target = it->get<std::string>();
    };
    take("webApiBase", settings.webApiBase);
    take("identityBase", settings.identityBase);
    take("clientId", settings.clientId);
    take("clientSecret", settings.clientSecret);
    take("audience", settings.audience);
    take("wechatQrConnectBase", settings.wechatQrConnectBase);
    take("wechatAppId", settings.wechatAppId);
}

} // namespace

ServiceSettings ServiceSettings::load()
{
    std::optional<std::filesystem::path> shipped;
    if (auto bundle = platform::currentBundlePath())
        shipped = *bundle / "Contents/Resources/service.json";
    return load(shipped, std::filesystem::path(BtConfig::getPath("service.json", false)));
}

ServiceSettings ServiceSettings::load(const std::optional<std::filesystem::path>& shippedFile,
                                      const std::optional<std::filesystem::path>& overrideFile)
{
    ServiceSettings settings;
    if (shippedFile)
        applyFile(*shippedFile, false, settings);
    if (overrideFile)
        applyFile(*overrideFile, true, settings);
    return settings;
}

} // namespace calmora
