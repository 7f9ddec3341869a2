#include "block/SystemProxyControl.h"

#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"

#include <nlohmann/json.hpp>

namespace calmora {

namespace {

// What is kept while the configuration is ours.
struct ProxyNote {
    std::string service;
    // The person's own setting from before; absent in a note left by an older helper.
    std::optional<platform::ProxyMode> previous;
};

std::filesystem::path notePath()
{
    return BtConfig::getPath("proxyService", false);
}

std::optional<ProxyNote> readNote()
{
    std::error_code error;
    const auto text = platform::readStoredFile(notePath(), error);
    if (!text) {
        if (error != std::errc::no_such_file_or_directory)
            HelperLog::log("Failed to read the proxy note: " + error.message());
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object())
        return ProxyNote{*text, std::nullopt}; // the plain service name an older helper wrote
    ProxyNote note;
    note.service = json.value("service", std::string{});
    const auto mode = json.find("mode");
    const auto url = json.find("autoconfigUrl");
    if (mode != json.end() && mode->is_string() && url != json.end() && url->is_string())
        note.previous = platform::ProxyMode{mode->get<std::string>(), url->get<std::string>()};
    return note;
}

// Written before the configuration changes, so that an end in between still leaves the note behind.
void writeNote(const ProxyNote& note)
{
    nlohmann::json json{{"service", note.service}};
    if (note.previous) {
        json["mode"] = note.previous->mode;
        json["autoconfigUrl"] = note.previous->autoconfigUrl;
    }
    std::error_code error;
    if (!BtConfig::createFolder(BtConfig::appSupportDirectory(), error) ||
        !platform::writeFileAtomically(notePath(), json.dump(), error, BtConfig::kPrivateFileMode))
        HelperLog::log("Failed to note the proxy setting: " + error.message());
}

void forgetNote()
{
    std::error_code error;
    std::filesystem::remove(notePath(), error);
}

bool isOurAddress(const std::string& autoconfigUrl)
{
    return autoconfigUrl.starts_with("http://127.0.0.1:") && autoconfigUrl.ends_with("/html/current.pac");
}

// An automatic configuration of ours (whatever the port): never taken for the person's own.
bool isOurs(const platform::ProxyMode& state)
{
    return state.mode == "auto" && isOurAddress(state.autoconfigUrl);
}

// Whether the setting is still as the session left it: ours, or changed only in part (the address set,
// the mode not yet). Anything else the person chose since, and it stays.
bool isStillTheSessions(const platform::ProxyMode& state, const ProxyNote& note)
{
    return isOurs(state) ||
           (note.previous && state.mode == note.previous->mode && isOurAddress(state.autoconfigUrl));
}

} // namespace

std::optional<std::string> SystemProxyControl::leftOverService()
{
    if (const auto note = readNote())
        return note->service;
    return std::nullopt;
}

std::string SystemProxyControl::pacFileAddress(int port)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/html/current.pac";
}

SystemProxyControl::SystemProxyControl(std::shared_ptr<platform::SystemProxySettings> settings,
                                       std::filesystem::path routeTable, std::function<int()> localServerPort)
    : m_settings(std::move(settings)), m_routeTable(std::move(routeTable)),
      m_localServerPort(std::move(localServerPort))
{
}

std::string SystemProxyControl::currentNetworkService()
{
    return platform::defaultRouteInterface(m_routeTable);
}

bool SystemProxyControl::setupProxy(const std::optional<std::string>& service)
{
    const int port = m_localServerPort();
    if (port <= 0) {
        HelperLog::log("Failed to setup proxy: the local server is not running");
        return false;
    }
    // A note still here means the setting was ours when the helper ended (a session resumed): the
    // person's own setting is the one noted then, unless they chose another since.
    auto note = readNote();
    std::string readError;
    auto current = m_settings->current(readError);
    if (!current)
        HelperLog::log("Failed to read the proxy setting: " + readError);
    if (!note)
        note.emplace();
    if (current && !isStillTheSessions(*current, *note))
        note->previous = std::move(current);
    note->service = service.value_or("");
    writeNote(*note);
    if (const auto error = m_settings->setAutomaticProxy(pacFileAddress(port))) {
        HelperLog::log("Failed to setup proxy: " + *error);
        return false;
    }
    return true;
}

void SystemProxyControl::unsetProxy(const std::optional<std::string>&)
{
    const auto note = readNote();
    std::string readError;
    const auto current = m_settings->current(readError);
    // Without a note the setting was not changed for the session (the local server was not running),
    // or the note could not be written: only a setting of ours is switched off then.
    if (!note && current && !isOurs(*current))
        return;
    // Changed by the person during the session (or while the helper was away): theirs now, left alone.
    // A setting that cannot be read is put back all the same, so that ours does not outlast the server.
    if (note && current && !isStillTheSessions(*current, *note)) {
        HelperLog::log("Proxy setting left as it was changed during the session");
        forgetNote();
        return;
    }
    const auto error =
        note && note->previous ? m_settings->restore(*note->previous) : m_settings->switchOff();
    if (error) {
        HelperLog::log("Failed to unset proxy: " + *error);
        return;
    }
    forgetNote();
}

void SystemProxyControl::switchOffLeftOver()
{
    const auto service = leftOverService();
    if (!service)
        return;
    HelperLog::log("Switching off the proxy left set" +
                   (service->empty() ? std::string(" with no network up") : " for " + *service));
    unsetProxy(service);
}

} // namespace calmora
