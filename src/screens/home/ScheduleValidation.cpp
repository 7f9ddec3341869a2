/*
 * Turns the editor's raw values into a schedule or a refusal: shownTime settles each time, and
 * validateSchedule returns at the first rule that fails.
 */
#include "screens/home/ScheduleValidation.h"

#include "records/DateTextHelpers.h"

#include <algorithm>

namespace calmora {

platform::TimePoint shownTime(platform::TimePoint field, std::optional<platform::TimePoint> stored)
{
    if (stored && field == *stored)
        return field;
    return std::chrono::floor<std::chrono::minutes>(field);
}

ScheduleValidation validateSchedule(const ScheduleForm& form, platform::TimePoint now)
{
    if (!form.mode)
        return {};
    if (form.recurring == ScheduleForm::Recurring::on) {
        if (std::none_of(form.mask.begin(), form.mask.end(), [](bool flag) { return flag; }))
            return {std::nullopt, "Must select a recurring week day"};
        // Dates are ignored here, so 23:30 to 00:30 is refused even across two days.
        if (!(hourAndMinute(form.start) < hourAndMinute(form.end)))
            return {std::nullopt, "Recurring end time must be after start time"};
        return {SessionSchedule(form.start, form.end, *form.mode, true, form.mask), {}};
    }
    if (form.end <= form.start)
        return {std::nullopt, "End time must be after start time"};
    // An end equal to `now` still passes, and a start in the past is allowed.
    if (form.end < now)
        return {std::nullopt, "End time must be a future time"};
    return {SessionSchedule(form.start, form.end, *form.mode, false), {}};
}

} // namespace calmora
