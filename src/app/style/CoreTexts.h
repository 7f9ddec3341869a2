#pragma once

#include <span>

namespace calmora {

// The texts the lower layers look up by their English wording (platform::localizedText): error texts of
// the web client, day names and duration words. They are translated in the context "CoreTexts" of the
// style library's translation files.

// Every key the lower layers look up.
std::span<const char* const> coreTextKeys();

// Makes the lower layers' lookups go through the application's installed translators.
void installCoreTranslator();

} // namespace calmora
