/*
 * Keeps a map from schedule uuid to update time and mirrors it in one JSON file per user. The
 * constructor loads the file, the other methods work in memory and note whether anything changed,
 * and nothing reaches the disk until save is called.
 */
#include "network/WebHeldSchedules.h"

#include "platform/DateFormats.h"
#include "platform/Files.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace calmora {

WebHeldSchedules::WebHeldSchedules(const std::string& userFolder, std::function<void(const std::string&)> log)
    : m_log(std::move(log))
{
    if (userFolder.empty())
        return;
    m_path = userFolder + "/" + std::string(fileName);
    std::error_code error;
    const auto text = platform::readStoredFile(m_path, error);
    if (!text) {
        if (error != std::errc::no_such_file_or_directory)
            m_log("Failed to read " + m_path + ": " + error.message());
        return;
    }
    // With exceptions off, broken JSON gives a discarded value, which the object test below
    // refuses as well.
    const auto document = nlohmann::json::parse(*text, nullptr, false);
    if (!document.is_object()) {
        m_log("Failed to read " + m_path + ": not a JSON object");
        return;
    }
    for (const auto& [uuid, value] : document.items()) {
        const auto time =
            value.is_string() ? platform::fromDatabaseText(value.get<std::string>()) : std::nullopt;
        // An entry whose time cannot be read is dropped alone; its uuid then counts as never seen.
        if (time)
            m_held.emplace(uuid, *time);
    }
}

std::optional<platform::TimePoint> WebHeldSchedules::lastSeen(const std::string& uuid) const
{
    const auto found = m_held.find(uuid);
    if (found == m_held.end())
        return std::nullopt;
    return found->second;
}

void WebHeldSchedules::remember(const std::string& uuid, platform::TimePoint updateTime)
{
    // emplace leaves an existing entry untouched, so a different time, older or newer, is written
    // below. An equal time changes nothing and causes no write.
    auto [entry, added] = m_held.emplace(uuid, updateTime);
    if (!added && entry->second == updateTime)
        return;
    entry->second = updateTime;
    m_changed = true;
}

void WebHeldSchedules::forget(const std::string& uuid)
{
    // The erase must stand first: after an earlier change, the short-circuit would skip it.
    m_changed = m_held.erase(uuid) > 0 || m_changed;
}

void WebHeldSchedules::keepOnly(const std::set<std::string>& uuids)
{
    std::erase_if(m_held, [&](const auto& entry) {
        const bool drop = !uuids.contains(entry.first);
        m_changed = m_changed || drop;
        return drop;
    });
}

void WebHeldSchedules::save()
{
    if (!m_changed || m_path.empty())
        return;
    // Starts as an object so that an empty map is written as "{}"; a null document would be
    // refused at the next load.
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [uuid, time] : m_held)
        document[uuid] = platform::toDatabaseText(time);
    std::error_code error;
    // A uuid that is not UTF-8 is written replaced, so it is simply not recognised later.
    const std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!platform::writeFileAtomically(
            m_path, text, error, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write))
        m_log("Failed to write " + m_path + ": " + error.message());
    else
        m_changed = false;
}

} // namespace calmora
