#pragma once

#include "platform/Clock.h"
#include "records/SessionSchedule.h"

#include <optional>
#include <string>
#include <vector>

namespace calmora {

// What the schedule editor's controls hold when it checks them.
struct ScheduleForm {
    enum class Recurring { off, on, mixed };

    std::optional<std::string> mode; // the selected blocklist; none when nothing is selected
    Recurring recurring = Recurring::off;
    std::vector<bool> mask; // one flag per weekday button, Sunday first
    platform::TimePoint start;
    platform::TimePoint end;
};

// The moment a time field stands for. The fields show hours and minutes but hold the seconds of the
// moment they were set from (the page's opening), and a schedule starts when its stored time says: a
// time the user set is the minute its field shows. A time still as it was stored (one from the service
// may carry seconds) is kept exactly, so saving other changes does not move it.
platform::TimePoint shownTime(platform::TimePoint field, std::optional<platform::TimePoint> stored);

// The schedule the form makes, or the reason it makes none (printed by the editor; empty when no
// blocklist is selected).
struct ScheduleValidation {
    std::optional<SessionSchedule> schedule;
    std::string message;
};

// Checks the form in the editor's order: a blocklist; for a recurring schedule a weekday and an end
// time of day after the start; for a one-off one an end after the start and not in the past.
ScheduleValidation validateSchedule(const ScheduleForm& form, platform::TimePoint now);

} // namespace calmora
