#pragma once

#include "platform/Clock.h"

#include <string>

namespace calmora::sample {

// A believable signed-in person for the render tools and the page tests: a profile and token, a year of
// focus sessions with streak runs of several lengths (1 to 12 days, split by empty days), and two coming
// schedules (a recurring weekday one and a one-off tomorrow). Writes into the base folder of the current
// environment (HOME / XDG_DATA_HOME), makes the person the current user and returns their id.
struct SampleAccountOptions {
    platform::TimePoint now = platform::SystemClock().now();
    int daysOfHistory = 365;
    bool withSchedules = true;
    std::string userId = "auth0|sample";
    std::string firstName = "Ada";
    std::string lastName = "Lovelace";
    std::string email = "ada@example.com";
};

std::string fillSampleAccount(const SampleAccountOptions& options = {});

} // namespace calmora::sample
