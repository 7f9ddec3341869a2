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
    // The address the setting was pointed at; absent in a note left by an older helper.
    std::optional<std::string> pacFileAddress;
};

// The note as far as it can be read now.
struct NoteRead {
    // Nothing when there is no note, or none that can be used (logged).
    std::optional<ProxyNote> note;
    // Why the note cannot be read for the moment: what it holds is not known, so it counts as neither
    // there nor missing.
    std::optional<std::string> unreadable;
};

std::filesystem::path notePath()
{
    return BtConfig::getPath("proxyService", false);
}

NoteRead readNote()
{
    std::error_code error;
    const auto text = platform::readStoredFile(notePath(), error);
    if (!text) {
        if (error == std::errc::no_such_file_or_directory)
            return {};
        if (!platform::isRefusedForWhatItIs(error))
            return {std::nullopt, error.message()};
        HelperLog::log("Failed to read the proxy note: " + error.message());
        return {};
    }
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    // The plain service name an older helper wrote.
    if (!json.is_object())
        return {ProxyNote{*text, std::nullopt, std::nullopt}, {}};
    ProxyNote note;
    note.service = json.value("service", std::string{});
    const auto mode = json.find("mode");
    const auto url = json.find("autoconfigUrl");
    if (mode != json.end() && mode->is_string() && url != json.end() && url->is_string())
        note.previous = platform::ProxyMode{mode->get<std::string>(), url->get<std::string>()};
    if (const auto address = json.find("pacFileAddress"); address != json.end() && address->is_string())
        note.pacFileAddress = address->get<std::string>();
    return {std::move(note), {}};
}

// Written before the configuration changes, so that an end in between still leaves the note behind.
void writeNote(const ProxyNote& note)
{
    nlohmann::json json{{"service", note.service}};
    if (note.previous) {
        json["mode"] = note.previous->mode;
        json["autoconfigUrl"] = note.previous->autoconfigUrl;
    }
    if (note.pacFileAddress)
        json["pacFileAddress"] = *note.pacFileAddress;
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

// Whether `url` is the address a session pointed the setting at: the one noted, or, in a note of an
// older helper that noted none, that of any local server's current.pac. Another address, even of the
// same file on another port, is the person's own.
bool isSessionAddress(const std::string& url, const ProxyNote& note)
{
    if (note.pacFileAddress)
        return url == *note.pacFileAddress;
    return url.starts_with("http://127.0.0.1:") && url.ends_with("/html/current.pac");
}

// Whether the setting is still as the session left it: at the session's address in mode auto, or
// changed only in part (the address set, the mode not yet). Anything else the person chose since, and
// it stays.
bool isStillTheSessions(const platform::ProxyMode& state, const ProxyNote& note)
{
    return isSessionAddress(state.autoconfigUrl, note) &&
           (state.mode == "auto" || (note.previous && state.mode == note.previous->mode));
}

// What stands for a note where there is none: only a setting at the very address given (this helper's
// current.pac) is the session's.
ProxyNote noteOfAddress(const std::string& pacFileAddress)
{
    return ProxyNote{{}, std::nullopt, pacFileAddress};
}

} // namespace

std::optional<std::string> SystemProxyControl::leftOverService()
{
    if (const auto note = readNote().note)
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
    const auto address = pacFileAddress(port);
    // A note still here means the setting was ours when the helper ended (a session resumed): the
    // person's own setting is the one noted then, unless they chose another since. One that cannot be
    // read now is not replaced, as it may hold the person's own setting.
    const auto read = readNote();
    if (read.unreadable) {
        HelperLog::log("Failed to setup proxy: cannot read the proxy note: " + *read.unreadable);
        return false;
    }
    // Without a note, only a setting already at this very address is not the person's own.
    auto note = read.note.value_or(noteOfAddress(address));
    std::string readError;
    auto current = m_settings->current(readError);
    if (!current)
        HelperLog::log("Failed to read the proxy setting: " + readError);
    if (current && !isStillTheSessions(*current, note))
        note.previous = std::move(current);
    note.service = service.value_or("");
    note.pacFileAddress = address;
    writeNote(note);
    if (const auto error = m_settings->setAutomaticProxy(address)) {
        HelperLog::log("Failed to setup proxy: " + *error);
        return false;
    }
    return true;
}

void SystemProxyControl::unsetProxy(const std::optional<std::string>&)
{
    const auto read = readNote();
    if (waitsForNote(read.unreadable))
        return;
    const auto& note = read.note;
    std::string readError;
    const auto current = m_settings->current(readError);
    // Without a note the setting was not changed for the session (the local server was not running),
    // or the note could not be written: only a setting at the address this helper sets is switched off
    // then.
    if (!note && current && !isStillTheSessions(*current, noteOfAddress(pacFileAddress(m_localServerPort()))))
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
    const auto read = readNote();
    if (waitsForNote(read.unreadable) || !read.note)
        return;
    const auto& service = read.note->service;
    HelperLog::log("Switching off the proxy left set" +
                   (service.empty() ? std::string(" with no network up") : " for " + service));
    unsetProxy(service);
}

bool SystemProxyControl::putBackWaits() const
{
    return m_putBackWaits;
}

bool SystemProxyControl::waitsForNote(const std::optional<std::string>& unreadable)
{
    if (!unreadable) {
        m_putBackWaits = false;
        return false;
    }
    // Turning the proxy off now would lose the person's own setting, which only the note holds.
    if (!m_putBackWaits.exchange(true))
        HelperLog::log("Failed to read the proxy note: " + *unreadable +
                       "; the proxy setting stays as it is until it can be read");
    return true;
}

} // namespace calmora
