/*
 * Loads, changes and saves the helper's settings, both as plain values and as one instance shared
 * by the process. The shared instance sits in a slot that fills itself from disk on first use. A
 * saving change takes the write mutex first and the slot's lock second, encodes the settings under
 * both, and writes the file after the slot's lock is released. The outcome of the last shared
 * write is remembered, so that a failed one can be reported and repeated later.
 */
#include "records/Configuration.h"

#include "platform/Files.h"
#include "platform/SharedInstance.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"
#include "records/JsonIntegers.h"
#include "values/RecordDecodingError.h"
#include "values/RecordFields.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace calmora {

namespace rf = recordfields;

namespace {

std::string configPath()
{
    return BtConfig::appSupportDirectory() + "/config.json";
}

// A function-local static is built on first call, and C++ guarantees that threads arriving
// together build it once.
platform::SharedInstance<Configuration>& sharedSlot()
{
    static platform::SharedInstance<Configuration> slot;
    return slot;
}

// Handed to the slot as its loader. load() turns an unreadable file into defaults, so such a file
// still yields usable settings.
std::shared_ptr<Configuration> loadShared()
{
    return std::make_shared<Configuration>(Configuration::load());
}

// The settings' text, or nothing with `failure` set.
std::optional<std::string> encodedText(const Configuration& configuration, std::string& failure)
{
    // dump() throws on text that is not valid UTF-8. Catching it here lets encoding failures
    // travel the same path as write failures.
    try {
        return configuration.encode().dump();
    } catch (const std::exception& error) {
        failure = error.what();
        return std::nullopt;
    }
}

// Why the settings could not be made into "config.json"'s text or written there; nothing once written.
std::optional<std::string> writeConfig(const std::optional<std::string>& text,
                                       const std::string& encodeFailure)
{
    if (!text)
        return encodeFailure;
    // The path is worked out again for each write, and the file gets owner-only permissions
    // because the running session is part of it.
    std::error_code error;
    if (!platform::writeFileAtomically(configPath(), *text, error, BtConfig::kPrivateFileMode))
        return error.message();
    return std::nullopt;
}

// The order of the shared settings' writes, and how the last one went.
struct SharedWrites {
    // Guards `failure` too, so read or set that field only while holding it.
    std::mutex order;
    // Why the last write failed; nothing when "config.json" holds the shared settings.
    std::optional<std::string> failure;
};

SharedWrites& sharedWrites()
{
    static SharedWrites writes;
    return writes;
}

// Writes the shared settings as they are once `change` has run on them; held across the write, so that
// a later change never lands on disk before an earlier one. Why the write failed, or nothing.
std::optional<std::string> writeShared(const std::function<void(Configuration&)>& change)
{
    auto& writes = sharedWrites();
    // Must be taken before the slot's lock, as setShared does too; the opposite order in one place
    // could deadlock two threads. If change A is being written when change B arrives, B waits here
    // and is not applied until A's write has ended.
    std::lock_guard order(writes.order);
    std::optional<std::string> text;
    std::string encodeFailure;
    sharedSlot().withInstance(loadShared, [&](Configuration& configuration) {
        change(configuration);
        // Encoding happens inside the slot's lock, so the text is a consistent snapshot. Only this
        // text is used afterwards, which lets readers use the settings while the disk is busy.
        text = encodedText(configuration, encodeFailure);
    });
    // Success stores nothing here and so clears an earlier failure: the text holds the complete
    // settings, including changes whose own write failed.
    writes.failure = writeConfig(text, encodeFailure);
    return writes.failure;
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
    // Reached only by a value outside the enumerators, such as one made by a cast; it gives the
    // same text as the default setting.
    return "localServer";
}

std::optional<Configuration::RedirectMethod> Configuration::redirectMethodFromText(std::string_view text)
{
    // Searching through redirectMethodText keeps the spellings in one place. The match is exact,
    // so "File" gives nothing. A new enumerator must be added to this list as well as to the
    // switch, or its saved text will not be read back.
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
    // Each decode creates its own session object, so the result shares no session with another
    // configuration.
    if (const auto it = json.find("runningSession"); it != json.end() && !it->is_null())
        configuration.runningSession = std::make_shared<BlockSession>(BlockSession::decode(*it));
    return configuration;
}

Configuration Configuration::load()
{
    const std::string path = configPath();
    std::error_code error;
    // A file that is certainly missing is the normal first start. If the check itself fails,
    // `error` is set and the code goes on to the read, so that the problem gets logged.
    if (!std::filesystem::exists(path, error) && !error)
        return {};
    try {
        const auto contents = platform::readStoredFile(path, error);
        if (!contents)
            throw std::runtime_error("cannot read " + path + ": " + error.message());
        // decode fills a separate object, so a failure halfway gives the full defaults and never a
        // mix of stored and default values.
        return decode(nlohmann::json::parse(*contents));
    } catch (const std::exception& failure) {
        HelperLog::log(std::string("Failed to decode config from json: ") + failure.what());
        return {};
    }
}

void Configuration::save() const
{
    // Works on this object alone: it neither takes the shared write mutex nor touches the
    // remembered failure.
    std::string encodeFailure;
    const auto text = encodedText(*this, encodeFailure);
    if (const auto failure = writeConfig(text, encodeFailure))
        HelperLog::log("Failed to encode config to json: " + *failure);
}

Configuration Configuration::shared()
{
    return sharedSlot().withInstance(loadShared, [](const Configuration& configuration) {
        Configuration copy = configuration;
        // Copying the configuration copies just the session pointer, which would still lead to the
        // object being ticked. The session is therefore duplicated while the lock is held.
        if (copy.runningSession)
            copy.runningSession = std::make_shared<BlockSession>(*copy.runningSession);
        return copy;
    });
}

void Configuration::update(const std::function<void(Configuration&)>& change)
{
    // Nothing is written here, but the change stays in memory and goes to disk with the next
    // shared write.
    sharedSlot().withInstance(loadShared, change);
}

void Configuration::updateAndSave(const std::function<void(Configuration&)>& change)
{
    if (const auto failure = writeShared(change))
        HelperLog::log("Failed to encode config to json: " + *failure);
}

std::optional<std::string> Configuration::unsavedReason()
{
    auto& writes = sharedWrites();
    // Waits for a write in progress, so the answer describes a finished write. Calling this from
    // inside a `change` passed to updateAndSave would lock the same mutex twice.
    std::lock_guard order(writes.order);
    return writes.failure;
}

std::optional<std::string> Configuration::saveUnsaved()
{
    if (!unsavedReason())
        return std::nullopt;
    // An empty change rewrites the current settings. The mutex was released after the check above
    // because writeShared locks it again; if another write succeeds in between, this one merely
    // repeats current content.
    return writeShared([](Configuration&) {});
}

void Configuration::setShared(std::shared_ptr<Configuration> configuration)
{
    auto& writes = sharedWrites();
    std::lock_guard order(writes.order);
    sharedSlot().set(std::move(configuration));
    // The remembered failure belonged to the replaced settings, so saveUnsaved has nothing to
    // repeat for the new ones.
    writes.failure.reset();
}

} // namespace calmora
