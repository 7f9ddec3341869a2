#pragma once

namespace calmora {

// The user default that says the person has started or planned a session (the main window then opens
// "Home" rather than the first-run page).
inline constexpr const char* kHomeFirstTimeKey = "homeFirstTime";

// Sets "homeFirstTime" to the text "true" unless it holds something already.
void markFirstSession();

} // namespace calmora
