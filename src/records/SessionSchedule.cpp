#include "records/SessionSchedule.h"

#include "platform/Clock.h"
#include "platform/DateFormats.h"
#include "platform/LocalCalendar.h"
#include "platform/Localization.h"
#include "platform/Uuid.h"
#include "records/DateTextHelpers.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace calmora {

namespace {

SessionSchedule::TimePoint nowOnWholeSecond()
{
    return std::chrono::floor<std::chrono::seconds>(platform::systemClock().now());
}

std::optional<SessionSchedule::TimePoint> dateMember(const nlohmann::json& json, const char* key)
{
    const auto member = json.find(key);
    if (member == json.end() || !member->is_string())
        return std::nullopt;
    return platform::fromInternetDateTime(member->get_ref<const std::string&>());
}

std::optional<std::string> textMember(const nlohmann::json& json, const char* key)
{
    const auto member = json.find(key);
    if (member == json.end() || !member->is_string())
        return std::nullopt;
    return member->get<std::string>();
}

// The shown hour and suffix of a time of day. Noon reads "12 pm"; midnight keeps its "0 am".
std::pair<int, std::string_view> twelveHour(int hour)
{
    if (hour <= 12)
        return {hour, hour < 12 ? "am" : "pm"};
    return {hour - 12, "pm"};
}

// `pattern` with "%1", "%2", ... replaced by the values in order, in one pass.
std::string fillNumbered(std::string_view pattern, const std::vector<std::string>& values)
{
    std::string text;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        const auto index = static_cast<std::size_t>(next - '1');
        if (pattern[at] == '%' && next >= '1' && next <= '9' && index < values.size()) {
            text += values[index];
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

// The instant of a time of day on the local date of `at`. A wall-clock time that the day holds twice
// (clocks going back) is read with the UTC offset in force at `at`, so the occurrence made during
// either pass of the repeated hour is the one under way; mktime alone may pick the other pass.
SessionSchedule::TimePoint onLocalDateOf(SessionSchedule::TimePoint at, HourAndMinute time)
{
    using namespace std::chrono;
    const auto wallClock = [](const platform::LocalDateTime& local) {
        const year_month_day date{year{local.year}, month{static_cast<unsigned>(local.month)},
                                  day{static_cast<unsigned>(local.day)}};
        return sys_days{date} + hours{local.hour} + minutes{local.minute} + seconds{local.second};
    };
    platform::LocalDateTime local = platform::toLocalDateTime(at);
    const auto offset = wallClock(local) - floor<seconds>(at);
    local.hour = time.hour;
    local.minute = time.minute;
    local.second = 0;

    const SessionSchedule::TimePoint withOffsetOfAt = wallClock(local) - offset;
    const platform::LocalDateTime check = platform::toLocalDateTime(withOffsetOfAt);
    if (check.day == local.day && check.hour == local.hour && check.minute == local.minute)
        return withOffsetOfAt;
    return platform::fromLocalDateTime(local);
}

} // namespace

SessionSchedule::SessionSchedule(TimePoint startTime, TimePoint endTime, std::string mode, bool recurring,
                                 std::optional<std::vector<bool>> recurringMask,
                                 std::optional<std::string> uuid)
    : startTime(startTime), endTime(endTime), mode(std::move(mode)), recurring(recurring),
      recurringMask(std::move(recurringMask)), updateTime(nowOnWholeSecond()),
      uuid(uuid ? std::move(*uuid) : platform::newUuidText())
{
}

std::optional<SessionSchedule> SessionSchedule::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto start = dateMember(json, "startTime");
    if (!start)
        return std::nullopt;
    const auto end = dateMember(json, "endTime");
    if (!end)
        return std::nullopt;
    auto scheduleId = textMember(json, "scheduleId");
    if (!scheduleId)
        return std::nullopt;
    const auto update = dateMember(json, "updateTime");
    if (!update)
        return std::nullopt;
    auto mode = textMember(json, "mode");
    if (!mode)
        return std::nullopt;
    const auto recurring = json.find("recurring");
    if (recurring == json.end() || !recurring->is_boolean())
        return std::nullopt;

    std::optional<std::vector<bool>> mask;
    if (recurring->get<bool>())
        mask = parseRecurringMask(textMember(json, "recurringMask"));

    SessionSchedule schedule(*start, *end, std::move(*mode), recurring->get<bool>(), std::move(mask),
                             std::move(*scheduleId));
    schedule.updateTime = *update;
    return schedule;
}

nlohmann::json SessionSchedule::toJson() const
{
    nlohmann::json json = {
        {"startTime", platform::toInternetDateTime(startTime)},
        {"endTime", platform::toInternetDateTime(endTime)},
        {"mode", mode},
        {"recurring", recurring},
        {"updateTime", platform::toInternetDateTime(updateTime)},
        {"scheduleId", uuid},
    };
    if (recurring)
        json["recurringMask"] = maskText();
    return json;
}

std::string SessionSchedule::maskText() const
{
    std::string text;
    if (recurringMask) {
        for (const bool flag : *recurringMask)
            text += flag ? '1' : '0';
    }
    return text;
}

std::string SessionSchedule::timeRangeText() const
{
    const HourAndMinute start = hourAndMinute(startTime);
    const HourAndMinute end = hourAndMinute(endTime);
    const auto [startHour, startSuffix] = twelveHour(start.hour);
    const auto [endHour, endSuffix] = twelveHour(end.hour);
    const auto clock = [](int hour, int minute) {
        char text[16];
        std::snprintf(text, sizeof text, "%d:%02d", hour, minute);
        return std::string(text);
    };
    // The pattern and the suffixes in the interface's language: Chinese puts each suffix in front.
    const bool shared = std::string_view(startSuffix) == endSuffix;
    const std::string pattern =
        shared ? platform::localizedText("%1 - %2 %3") : platform::localizedText("%1 %3 - %2 %4");
    return fillNumbered(pattern, {clock(startHour, start.minute), clock(endHour, end.minute),
                                  platform::localizedText(startSuffix), platform::localizedText(endSuffix)});
}

bool SessionSchedule::isActive(TimePoint at) const
{
    if (!recurring)
        return startTime <= at && at < endTime;

    if (!recurringMask || recurringMask->size() != 7)
        return false;
    if (!(*recurringMask)[platform::localWeekday(at) - 1])
        return false;
    const HourAndMinute now = hourAndMinute(at);
    return hourAndMinute(startTime) <= now && now < hourAndMinute(endTime);
}

std::optional<SessionSchedule::TimePoint> SessionSchedule::nextActiveTime(TimePoint from) const
{
    if (isActive(from))
        return from;
    if (!recurring) {
        if (from < startTime && startTime < endTime)
            return startTime;
        return std::nullopt;
    }
    // Today's start if it is still to come, else that of one of the next seven days.
    const HourAndMinute startOfDay = hourAndMinute(startTime);
    for (int day = 0; day <= 7; ++day) {
        const TimePoint start = onLocalDateOf(platform::addLocalDays(from, day), startOfDay);
        if (start > from && isActive(start))
            return start;
    }
    return std::nullopt;
}

BlockSession SessionSchedule::makeSession(TimePoint at) const
{
    BlockSession session;
    session.mode = mode;
    session.scheduleId = uuid;
    if (!recurring) {
        session.startTime = startTime;
        session.endTime = endTime;
        return session;
    }

    // Built from the local date and the times of day, so a daylight-saving change earlier that day
    // does not shift the session away from the times the user chose.
    const HourAndMinute startOfDay = hourAndMinute(startTime);
    const HourAndMinute endOfDay = hourAndMinute(endTime);
    const TimePoint start = onLocalDateOf(at, startOfDay);
    TimePoint end = onLocalDateOf(at, endOfDay);

    // In the hour that a change back to standard time repeats, the two wall-clock times may resolve
    // to different offsets; keep the window's own length rather than end before the start.
    if (end < start && startOfDay < endOfDay) {
        const int minutes = (endOfDay.hour - startOfDay.hour) * 60 + (endOfDay.minute - startOfDay.minute);
        end = start + std::chrono::minutes(minutes);
    }
    session.startTime = start;
    session.endTime = end;
    return session;
}

std::vector<bool> parseRecurringMask(const std::optional<std::string>& text)
{
    std::vector<bool> flags(7, false);
    if (!text)
        return flags;
    // Positions count characters, not bytes: UTF-8 continuation bytes belong to the character before.
    std::size_t position = 0;
    for (const char byte : *text) {
        if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80)
            continue;
        if (position >= flags.size())
            break;
        flags[position++] = byte == '1';
    }
    return flags;
}

} // namespace calmora
