#include "platform/Localization.h"

#include <mutex>

namespace calmora::platform {

namespace {

std::mutex& translatorMutex()
{
    static std::mutex mutex;
    return mutex;
}

Translator& currentTranslator()
{
    static Translator translator;
    return translator;
}

} // namespace

std::string localizedText(std::string_view key)
{
    Translator translator;
    {
        std::lock_guard lock(translatorMutex());
        translator = currentTranslator();
    }
    if (!translator)
        return std::string(key);
    return translator(key);
}

void setTranslator(Translator translator)
{
    std::lock_guard lock(translatorMutex());
    currentTranslator() = std::move(translator);
}

} // namespace calmora::platform
