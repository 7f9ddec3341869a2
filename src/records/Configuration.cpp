#include "records/Configuration.h"

#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"
#include "records/JsonIntegers.h"
#include "values/RecordDecodingError.h"
#include "values/RecordFields.h"

#include <filesystem>
#include <memory>

namespace calmora {

namespace rf = recordfields;

namespace {

std::string configPath()
{
    return BtConfig::appSupportDirectory() + "/config.json";
}

struct SharedState {
    std::recursive_mutex mutex;
    std::unique_ptr<Configuration> configuration;
};

SharedState& sharedState()
{
    static SharedState state;
    return state;
}

} // namespace

std::string Configuration::redirectMethodText(RedirectMethod method)
{
    switch (method) {
    case RedirectMethod::file:
        return "file";
    case RedirectMethod::localServer:
        return "localServer";
    case RedirectMethod::remoteServer:
        return "remoteServer";
    }
    return "localServer";
}

std::optional<Configuration::RedirectMethod> Configuration::redirectMethodFromText(std::string_view text)
{
    for (auto method : {RedirectMethod::file, RedirectMethod::localServer, RedirectMethod::remoteServer})
        if (redirectMethodText(method) == text)
            return method;
    return std::nullopt;
}

nlohmann::json Configuration::encode() const
{
    nlohmann::json json = nlohmann::json::object();
    json["language"] = language;
    json["enableProxy"] = enableProxy;
    json["redirectMethod"] = redirectMethodText(redirectMethod);
    json["localServerPort"] = localServerPort;
    json["redirectUrl"] = redirectUrl;
    if (runningSession)
        json["runningSession"] = runningSession->encode();
    return json;
}

Configuration Configuration::decode(const nlohmann::json& json)
{
    rf::requireObject(json, "settings");
    Configuration configuration;
    configuration.language = rf::requireText(json, "language");
    configuration.enableProxy = rf::requireBool(json, "enableProxy");
    const std::string method = rf::requireText(json, "redirectMethod");
    const auto redirectMethod = redirectMethodFromText(method);
    if (!redirectMethod)
        throw RecordDecodingError("data corrupted for key \"redirectMethod\": unknown value \"" + method +
                                  "\"");
    configuration.redirectMethod = *redirectMethod;
    configuration.localServerPort = requireWholeNumber(json, "localServerPort");
    configuration.redirectUrl = rf::requireText(json, "redirectUrl");
    if (const auto it = json.find("runningSession"); it != json.end() && !it->is_null())
        configuration.runningSession = std::make_shared<BlockSession>(BlockSession::decode(*it));
    return configuration;
}

Configuration Configuration::load()
{
    const std::string path = configPath();
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error)
        return {};
    try {
        const auto contents = platform::readFile(path, error);
        if (!contents)
            throw std::runtime_error("cannot read " + path + ": " + error.message());
        return decode(nlohmann::json::parse(*contents));
    } catch (const std::exception& failure) {
        HelperLog::log(std::string("Failed to decode config from json: ") + failure.what());
        return {};
    }
}

void Configuration::save() const
{
    std::string text;
    try {
        text = encode().dump();
    } catch (const std::exception& failure) {
        HelperLog::log(std::string("Failed to encode config to json: ") + failure.what());
        return;
    }
    std::error_code error;
    if (!platform::writeFileAtomically(configPath(), text, error))
        HelperLog::log("Failed to encode config to json: " + error.message());
}

Configuration::SharedHandle Configuration::shared()
{
    SharedState& state = sharedState();
    std::unique_lock lock(state.mutex);
    if (!state.configuration)
        state.configuration = std::make_unique<Configuration>(load());
    return SharedHandle(std::move(lock), *state.configuration);
}

void Configuration::resetSharedForTesting()
{
    SharedState& state = sharedState();
    std::lock_guard lock(state.mutex);
    state.configuration.reset();
}

} // namespace calmora
