/*
 * Keeps one translator for the whole process and runs each lookup through it, handing back the key
 * while none is installed.
 */
#include "platform/Localization.h"

#include "platform/SharedInstance.h"

namespace calmora::platform {

namespace {

SharedInstance<const Translator>& installedTranslator()
{
    // Built on first use, so a lookup from another file's static initialiser finds it ready.
    static SharedInstance<const Translator> slot;
    return slot;
}

} // namespace

std::string localizedText(std::string_view key)
{
    const auto translator = installedTranslator().get();
    if (!translator || !*translator)
        return std::string(key);
    return (*translator)(key);
}

void setTranslator(Translator translator)
{
    installedTranslator().set(translator ? std::make_shared<const Translator>(std::move(translator))
                                         : nullptr);
}

} // namespace calmora::platform
