#pragma once

namespace calmora {

// Sets the user default "homeFirstTime" to the text "true" unless it holds something already: the person
// has started or planned a session, so the main window opens "Home" rather than the first-run page.
void markFirstSession();

} // namespace calmora
