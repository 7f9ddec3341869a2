#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace calmora {

// Where the web API and the identity service are, and the credentials this application was issued.
// They come from the setting file "service.json": the bundle's Resources/service.json holds the
// shipped values, and BASE/service.json overrides any of its keys. Nothing here is compiled in.
struct ServiceSettings {
    std::string webApiBase;   // scheme and host (and port), no path: "https://api.example.com"
    std::string identityBase; // the identity tenant's address, no path
    std::string clientId;
    std::string clientSecret;
    std::string audience;
    // The WeChat open platform's QR sign-in: its address (scheme and host) and this application's id there.
    std::string wechatQrConnectBase;
    std::string wechatAppId;

    // Reads the bundle's copy (when the program runs from a bundle), then BASE/service.json on top.
    // Missing files, unreadable files and keys that are not text leave the values they would replace.
    static ServiceSettings load();
    // The same from explicit files; either may be absent.
    static ServiceSettings load(const std::optional<std::filesystem::path>& shippedFile,
                                const std::optional<std::filesystem::path>& overrideFile);
};

} // namespace calmora
