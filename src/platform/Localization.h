#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace calmora::platform {

// User-visible texts are looked up by their English text as the key. The core has no translation
// tables of its own: the main program installs a translator; until then every key stands for itself.
using Translator = std::function<std::string(std::string_view key)>;

std::string localizedText(std::string_view key);
// Installs the translator used by every later lookup (an empty function restores the identity).
void setTranslator(Translator translator);

} // namespace calmora::platform
